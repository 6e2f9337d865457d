// The address book's two modal dialogs, add-contact (CAddressAdd, dialog
// 163) and find (CAddressFind, dialog 164), which the page runs through the
// two calls below. The add dialog checks the contact, inserts and sends it
// with AddContact (pages/account/address_requests.h) and closes when the
// service confirms it; the find dialog stores what was typed, as typed, in
// g_addressSearchText.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/core/scoped_swap.h"
#include "platform/toolkit/dialog.h"
#include "session/address_book.h"

class QLabel;
class QLineEdit;
class QWidget;
enum class AddAddressResult;

inline constexpr int IDC_ADDRESS_DIALOG_OK = 1001;  // confirm, or find
inline constexpr int IDC_ADDRESS_DIALOG_NAME = 1002;
inline constexpr int IDC_ADDRESS_DIALOG_PHONE = 1003;
inline constexpr int IDC_ADDRESS_DIALOG_NAME_LABEL = 1006;
inline constexpr int IDC_ADDRESS_DIALOG_PHONE_LABEL = 1007;
inline constexpr int IDC_ADDRESS_DIALOG_MESSAGE = 1015;
inline constexpr int IDC_ADDRESS_DIALOG_MARK = 1016;

inline constexpr int kAddressNameLimit = 10;
inline constexpr int kAddressPhoneLimit = 20;
// The most contacts the service keeps for one user.
inline constexpr int kAddressBookLimit = 80;

class CAddressAdd : public platform::CDialog {
  Q_OBJECT

 public:
  CAddressAdd();
  ~CAddressAdd() override;

  void OnBnClickedOk();
  // A contact of this dialog's is on its way to the service.
  bool IsSending() const { return m_sending; }

  QLineEdit* m_editName = nullptr;
  QLineEdit* m_editPhone = nullptr;
  QLabel* m_staticMessage = nullptr;

 protected:
  bool OnInitDialog() override;
  platform::MessageMap GetMessageMap() const override;
  bool PreTranslateMessage(QKeyEvent& event) override;

 private:
  void Refuse(const char* text);
  void OnAddResult(AddAddressResult result);

  // A contact of this dialog's and its local row.
  struct SentContact {
    Contact contact;
    std::string rowId;
  };

  bool m_sending = false;
  std::optional<SentContact> m_sent;
  // The last contact sent that got no answer: its row stays in the book.
  std::optional<SentContact> m_unanswered;
};

class CAddressFind : public platform::CDialog {
  Q_OBJECT

 public:
  CAddressFind();
  ~CAddressFind() override;

  void OnBnClickedFind();

  QLineEdit* m_editName = nullptr;
  QLabel* m_staticMessage = nullptr;

 protected:
  bool OnInitDialog() override;
  platform::MessageMap GetMessageMap() const override;
  bool PreTranslateMessage(QKeyEvent& event) override;
};

// Runs the dialog modally over `owner`, the main window, and returns when it
// has closed.
void RunAddressAddDialog(QWidget* owner);
void RunAddressFindDialog(QWidget* owner);

// Test seam: while one exists, the calls run these instead. `findText`
// unset is the find dialog closed without its button.
class ScriptedAddressDialogs {
 public:
  ScriptedAddressDialogs();
  ScriptedAddressDialogs(const ScriptedAddressDialogs&) = delete;
  ScriptedAddressDialogs& operator=(const ScriptedAddressDialogs&) = delete;

  std::function<void()> add;
  std::optional<std::string> findText;
  int addRuns = 0;
  int findRuns = 0;

 private:
  platform::ScopedSwap<ScriptedAddressDialogs> installed_;
};
