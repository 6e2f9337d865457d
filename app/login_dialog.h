// The login window: the anchor of the run. It opens the databases, starts the
// SIP agent, takes the login, keeps saved logins, and after the first
// registration hides itself and opens the main window, which it owns.
#pragma once

#include <QIcon>
#include <memory>
#include <optional>
#include <string>

#include "platform/toolkit/dialog.h"
#include "session/saved_logins.h"

class CMain;

inline constexpr int TIMER_LOGIN_TIMEOUT = 1;
inline constexpr int kLoginTimeoutMs = 20000;
// The password edit takes at most this many code page 936 bytes.
inline constexpr int kPasswordLimit = 25;

// The login window's idle state on any window of its template (the reply
// code holds it as a plain dialog): button back, animation off, the text;
// the failure adds the error sound.
void ShowLoginIdle(platform::CDialog& login, const QString& text);
void ShowLoginFailure(platform::CDialog& login, const QString& text);

class CMyOrvsoftDlg : public platform::CDialog {
  Q_OBJECT

 public:
  CMyOrvsoftDlg();
  ~CMyOrvsoftDlg() override;

  // Stores or removes the saved row of the login name as the two check
  // boxes say at this moment; run once, at the first registration.
  void SaveLogin();

  // Status line, login button and busy animation, as the login road sets them.
  void SetStatus(const QString& text);
  void ShowIdle(const QString& failureText);  // button back, animation off, text
  void ShowFailure(const QString& text);      // idle with the text and the error sound
  void ShowBusy(const QString& text);         // animation on, button hidden, text

  CMain* MainWindow() const { return main_.get(); }

  // Which press of the login button the running login answers: an answer to
  // an earlier press, arriving after the user pressed again, is not theirs.
  int LoginAttempt() const { return loginAttempt_; }

  // Starts the SIP agent unless that was tried already; true when it runs.
  // A failure shows "程序启动失败!" and closes the window. Runs on its own
  // once the first frame is out, and from the login button when pressed
  // before.
  bool StartSipAgent();

  void OnBnClickedLogin();
  void OnBnClickedSaveAccount();
  void OnBnClickedSavePassword();
  void OnStnClickedRegister();
  void OnStnClickedWebsite();
  void OnStnClickedDeleteInfo();
  void OnStnClickedRecoverPassword();
  void OnCbnSelchangeUserName();
  long OnShowMainPanel();
  long OnShowNewsPopup();
  long OnAddSipAccount();

 protected:
  bool OnInitDialog() override;
  platform::MessageMap GetMessageMap() const override;
  void OnTimer(int id) override;
  void OnClose() override;
  bool PreTranslateMessage(QKeyEvent& event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void LoadSavedLogins();
  // Puts the saved password the box awaits into it, reading it back first
  // (and waiting for the protection module if its load is under way).
  void FillSavedPassword();
  void PlaceOnScreen();
  void PlaceAgainWithItsFrame();
  void WatchForTheFrame(int ticksLeft);
  QSize OuterSize() const;

  QIcon icon_;
  bool placed_ = false;
  QSize placedOuterSize_;  // the window's size with its frame when it was placed
  bool firstFrameOut_ = false;
  // The saved login whose password the box awaits: read back only after the
  // first frame, so that the start needs no decryption. Given up as soon as
  // the user types a password or picks another login.
  std::optional<std::string> passwordAwaited_;
  bool agentAttempted_ = false;
  bool agentRunning_ = false;
  bool closing_ = false;
  int loginAttempt_ = 0;
  std::unique_ptr<CMain> main_;
};
