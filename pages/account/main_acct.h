// The top-up page: checks a prepaid card or charges the account with it
// through the service's card form, from a worker, and opens the online
// top-up page. Both buttons wait while a request runs.
#pragma once

#include <QPointer>
#include <string>

#include "platform/toolkit/dialog.h"

class QLineEdit;
class CMainAcct;

// The two workers: each posts its own copy of the card number and password.
void CheckCardThread(QPointer<CMainAcct> page, std::string cardNumber, std::string cardPassword);
void RechargeCardThread(QPointer<CMainAcct> page, std::string cardNumber, std::string cardPassword);

inline constexpr int IDC_ACCT_CHECK = 1001;
inline constexpr int IDC_ACCT_CARD_NUMBER = 1002;
inline constexpr int IDC_ACCT_CARD_PASSWORD = 1003;
inline constexpr int IDC_ACCT_CHARGE = 1004;
inline constexpr int IDC_ACCT_NUMBER_LABEL = 1006;
inline constexpr int IDC_ACCT_PASSWORD_LABEL = 1007;
inline constexpr int IDC_ACCT_STATUS = 1008;
inline constexpr int IDC_ACCT_ONLINE = 1012;
inline constexpr int IDC_ACCT_MARK = 1016;

inline constexpr int kCardNumberLimit = 18;
inline constexpr int kCardPasswordLimit = 10;

class CMainAcct : public platform::CDialog {
  Q_OBJECT

 public:
  CMainAcct();
  ~CMainAcct() override;

  void OnBnClickedCheck();
  void OnBnClickedRecharge();
  void OnStnClickedOnlineTopUp();

  // A worker's result on the GUI thread; `answered` is false when no answer
  // came, `answer` is as received.
  void OnCheckAnswer(bool answered, const std::string& answer);
  void OnRechargeAnswer(bool answered, const std::string& answer);

  bool RequestRunning() const { return requestRunning_; }

  QLineEdit* m_editCardNumber = nullptr;
  QLineEdit* m_editCardPassword = nullptr;

 protected:
  bool OnInitDialog() override;
  platform::MessageMap GetMessageMap() const override;
  bool PreTranslateMessage(QKeyEvent& event) override;

 private:
  using CardWorker = void (*)(QPointer<CMainAcct>, std::string, std::string);
  // The checks both buttons share; true when a request may start.
  bool CardTyped();
  void StartCardRequest(const QString& status, CardWorker worker);
  void SetRequestRunning(bool running);
  void ShowCommunicationError();

  bool requestRunning_ = false;
  // Where the focus was when a request disabled the buttons, and where that
  // moved it.
  QPointer<QWidget> focusBeforeRequest_;
  QPointer<QWidget> focusDuringRequest_;
};
