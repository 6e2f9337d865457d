// The call-record list (the class name is historical: it lists call
// records, not messages): the user's records, 15 a page and newest first,
// with an icon by call type and answer, paging, clearing, the web bill page
// and playing a recording.
#pragma once

#include <QString>
#include <array>
#include <string>

#include "platform/toolkit/dialog.h"

class QTreeWidget;

inline constexpr int IDC_RECORDS_LIST = 1031;
inline constexpr int IDC_RECORDS_PREV = 1013;
inline constexpr int IDC_RECORDS_NEXT = 1014;
inline constexpr int IDC_RECORDS_CLEAR = 1015;
inline constexpr int IDC_RECORDS_BILL = 1019;
inline constexpr int IDC_RECORDS_PLAY = 1020;
inline constexpr int IDC_RECORDS_MARK = 1001;

inline constexpr int kRecordPageSize = 15;

// What the page keeps of one listed record, for playing its recording.
struct CallRecordRow {
  std::string callphone;
  int index = 0;
  int answered = 0;
  std::string recordname;  // "(null)" when the call was not recorded
};

extern std::array<CallRecordRow, 20> g_callRecordRows;
extern int g_recordPageStart;
extern int g_recordTotal;

// The icon of a record by its call type and answered flag; none (null) for
// any other value.
const char* CallRecordIcon(const std::string& calltype, const std::string& lx);

// The recording a record names, if it may be played: a plain file name
// ending in ".wav" of a file directly inside the record folder. Empty when
// it may not (or is not there).
QString PlayableRecording(const std::string& recordFolder, const std::string& recordname);

class CMainSms : public platform::CDialog {
  Q_OBJECT

 public:
  CMainSms();
  ~CMainSms() override;

  // Lists the page that begins at g_recordPageStart.
  void ShowPage();

  void OnStnClickedPrevPage();
  void OnStnClickedNextPage();
  void OnStnClickedClearRecords();
  void OnStnClickedBillPage();
  void OnStnClickedPlayRecording();

  QTreeWidget* m_listRecords = nullptr;

 protected:
  bool OnInitDialog() override;
  platform::MessageMap GetMessageMap() const override;
  bool PreTranslateMessage(QKeyEvent& event) override;
  void OnShowWindow(bool shown) override;

 private:
  void Refuse(const char* text);
};
