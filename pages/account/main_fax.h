// The SMS page (the class name is historical: it sends text messages). It
// checks the package, the recipient and the text, and posts the message to
// the service's SMS form from a worker (SendSmsThread); the answer shows on
// the page's message line.
#pragma once

#include <QPointer>
#include <string>

#include "pages/address_book_pick.h"
#include "platform/toolkit/dialog.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;

inline constexpr int IDC_FAX_MARK = 1001;
inline constexpr int IDC_FAX_TEXT = 1003;
inline constexpr int IDC_FAX_RECIPIENT = 1004;
inline constexpr int IDC_FAX_RECIPIENT_LABEL = 1006;
inline constexpr int IDC_FAX_TEXT_LABEL = 1007;
inline constexpr int IDC_FAX_MESSAGE = 1015;
inline constexpr int IDC_FAX_SEND = 1016;

inline constexpr int TIMER_FAX_CLEAR_PICK = 8;
inline constexpr int kSmsTextLimit = 120;

// The last send's recipient (checked, a mobile's leading "0" dropped) and
// text (commas made full-width). Each worker takes its own copy of them.
extern std::string g_smsRecipient;
extern std::string g_smsText;

class CMainFax : public platform::CDialog {
  Q_OBJECT

 public:
  CMainFax();
  ~CMainFax() override;

  // Refills the recipient box from the call records, keeping what is typed.
  void RefreshRecentNumbers();
  // The number the address book hands over; it stays in the box.
  void SetRecipient(const QString& number);

  void OnBnClickedSend();
  void OnCbnSelchangeRecipient();

  // The service's answer to a send, on the GUI thread; `answered` is false
  // when none came.
  void OnSmsAnswer(bool answered, const std::string& answer);

  QPlainTextEdit* m_editText = nullptr;
  QLabel* m_staticMessage = nullptr;
  QComboBox* m_comboRecipient = nullptr;

 protected:
  bool OnInitDialog() override;
  platform::MessageMap GetMessageMap() const override;
  void OnTimer(int id) override;
  bool PreTranslateMessage(QKeyEvent& event) override;

 private:
  void Refuse(const char* text, QWidget* focus);

  AddressBookPick m_addressPick{*this, TIMER_FAX_CLEAR_PICK, "sms"};
};

// Posts one message with its own copy of the recipient and the text, and
// hands the answer to the page that sent it while that page exists.
void SendSmsThread(QPointer<CMainFax> page, std::string recipient, std::string text);
