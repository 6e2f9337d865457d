// The mobile-binding pop-up (CBind, dialog 168), opened from the callback
// page. A number is bound over HTTP (BindPhoneThread); an empty field
// removes the binding with the "setbindphone" command. Its close refreshes
// the callback page's own numbers.
#pragma once

#include <string>

#include "platform/toolkit/dialog.h"

class QLineEdit;

inline constexpr int IDC_BIND_MARK = 1016;
inline constexpr int IDC_BIND_LABEL = 1006;
inline constexpr int IDC_BIND_PHONE = 1002;
inline constexpr int IDC_BIND_MESSAGE = 1015;
inline constexpr int IDC_BIND_OK = 1001;

inline constexpr int kBindPhoneLimit = 11;

// What the binding form answered.
enum class BindPhoneResult {
  Bound,         // "ok": the number is bound to the account
  AlreadyBound,  // "yesbindphone": the number is bound already
  Refused,       // any other answer
  Failed,        // no answer
};

class CBind : public platform::CDialog {
  Q_OBJECT

 public:
  CBind();
  ~CBind() override;

  // From its opening to its close; the registry keeps a closed one until
  // the next opening replaces it, and replies leave that one alone.
  bool IsOpen() const { return m_open; }
  // A binding of this dialog's is on its way to the service.
  bool IsSubmitting() const { return m_submitting; }

  void OnBnClickedOk();
  // The answer to this dialog's own binding request.
  void OnBindPhoneAnswer(BindPhoneResult result);

  QLineEdit* m_editPhone = nullptr;

 protected:
  bool OnInitDialog() override;
  platform::MessageMap GetMessageMap() const override;
  void OnClose() override;
  bool PreTranslateMessage(QKeyEvent& event) override;

 private:
  bool m_open = false;
  bool m_submitting = false;
};

// Posts the binding of `phone` for the logged-in account. The number the
// service confirms becomes the bound number whatever became of the dialog;
// the result reaches `asker` only while it is open.
void BindPhoneThread(CBind& asker, std::string phone);

// An 11-digit mobile number beginning with "1".
bool IsMobileNumber(const std::string& text);
