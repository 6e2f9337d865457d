#include "app/login_dialog.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <utility>

#include "app/database_report.h"
#include "app/login_thread.h"
#include "app/main_window.h"
#include "app/private_messages.h"
#include "app/sip_events.h"
#include "pages/page_registry.h"
#include "platform/core/data_protection.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_card.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/skin.h"
#include "platform/toolkit/skin_items.h"
#include "platform/web/shell.h"
#include "resources/dialogs/dialogs.h"
#include "resources/program_icon.h"
#include "resources/resource.h"
#include "session/database.h"
#include "session/session_state.h"
#include "session/sip_account_fields.h"
#include "session/sip_agent.h"
#include "session/text_conversion.h"
#include "session/web_pages.h"
#include "web/ui_thread.h"

using namespace platform;

namespace {

// How often and how long the window looks for its frame once shown: a bound
// for a busy desktop, not a timing.
constexpr int kFrameWatchTickMs = 100;
constexpr int kFrameWatchTicks = 100;

QComboBox* NameBox(const CMyOrvsoftDlg& dlg) { return dlg.Item<QComboBox>(IDC_LOGIN_NAME); }
QLineEdit* PasswordEdit(const CMyOrvsoftDlg& dlg) { return dlg.Item<QLineEdit>(IDC_LOGIN_PASSWORD); }

constexpr platform::SkinItem kSkinItems[] = {
    {IDC_LOGIN_BUTTON, SKIN_BUTTON, "button_login"},
    {IDC_LOGIN_NAME, SKIN_COMBOBOX, "combobox_login"},
    {IDC_LOGIN_PASSWORD, SKIN_EDIT, "edit"},
    {IDC_LOGIN_SAVE_ACCOUNT, SKIN_CHECKBOX, "checkbutton"},
    {IDC_LOGIN_SAVE_PASSWORD, SKIN_CHECKBOX, "checkbutton"},
    {IDC_LOGIN_DELETE_INFO, SKIN_STATIC, "linkstatic1"},
    {IDC_LOGIN_RECOVER_PASSWORD, SKIN_STATIC, "linkstatic1"},
    {IDC_LOGIN_REGISTER, SKIN_STATIC, "linkstatic"},
    {IDC_LOGIN_WEBSITE, SKIN_STATIC, "linkstatic"},
    {IDC_LOGIN_ANIMATION, SKIN_ANIMATION, "loading"},
    {IDC_LOGIN_STATUS, SKIN_STATIC, "staticlogin"},
    {IDC_LOGIN_MARK, SKIN_BUTTON, "button_mark2"},
};

}  // namespace

CMyOrvsoftDlg::CMyOrvsoftDlg() : CDialog(resources::kDialog102), icon_(resources::LoadProgramIcon()) {}

CMyOrvsoftDlg::~CMyOrvsoftDlg() {
  if (g_pages.loginDlg == this) g_pages.loginDlg = nullptr;
}

MessageMap CMyOrvsoftDlg::GetMessageMap() const {
  static const MessageMapEntry map[] = {
      On(Command(IDC_LOGIN_BUTTON, Notify::Clicked), &CMyOrvsoftDlg::OnBnClickedLogin),
      On(Message(WM_SHOW_MAIN_PANEL), &CMyOrvsoftDlg::OnShowMainPanel),
      On(Message(WM_SHOW_NEWS_POPUP), &CMyOrvsoftDlg::OnShowNewsPopup),
      On(Message(WM_ADD_SIP_ACCOUNT), &CMyOrvsoftDlg::OnAddSipAccount),
      On(Command(IDC_LOGIN_SAVE_ACCOUNT, Notify::Clicked), &CMyOrvsoftDlg::OnBnClickedSaveAccount),
      On(Command(IDC_LOGIN_SAVE_PASSWORD, Notify::Clicked), &CMyOrvsoftDlg::OnBnClickedSavePassword),
      On(Command(IDC_LOGIN_REGISTER, Notify::Clicked), &CMyOrvsoftDlg::OnStnClickedRegister),
      On(Command(IDC_LOGIN_WEBSITE, Notify::Clicked), &CMyOrvsoftDlg::OnStnClickedWebsite),
      On(Command(IDC_LOGIN_DELETE_INFO, Notify::Clicked), &CMyOrvsoftDlg::OnStnClickedDeleteInfo),
      On(Command(IDC_LOGIN_RECOVER_PASSWORD, Notify::Clicked), &CMyOrvsoftDlg::OnStnClickedRecoverPassword),
      On(Command(IDC_LOGIN_NAME, Notify::SelChange), &CMyOrvsoftDlg::OnCbnSelchangeUserName),
  };
  return map;
}

bool CMyOrvsoftDlg::OnInitDialog() {
  setWindowIcon(icon_);

  SkinDialogItems(*this, "dialog", kSkinItems);

  // The decoration button sits at the top right; it stays hidden.
  platform::PlaceTitleMark(*this, IDC_LOGIN_MARK, 144, 4);

  g_pages.loginDlg = this;
  g_session.registered = false;
  platform::SetLimitText(PasswordEdit(*this), kPasswordLimit, Cp936Length);
  // The two boxes have no labels: they say what goes in them while empty.
  NameBox(*this)->lineEdit()->setPlaceholderText(QStringLiteral("登录账号"));
  PasswordEdit(*this)->setPlaceholderText(QStringLiteral("登录密码"));
  // The login button comes first in the Tab order; the typing starts in the
  // name box.
  NameBox(*this)->setFocus();
  connect(PasswordEdit(*this), &QLineEdit::textEdited, this, [this] { passwordAwaited_.reset(); });

  // A file that cannot serve is said once, and the run goes on without it.
  InstallDatabaseReport();
  g_db.Open("db.s3db");
  LoadSavedLogins();

  // The SIP agent starts once the window is on the screen (paintEvent): its
  // libraries alone take longer to load than the whole window.

  g_session.hangUpDuofangWithCall = true;

  g_memDb.Open(":memory:");
  CreateAddressTable();
  return true;
}

void CMyOrvsoftDlg::paintEvent(QPaintEvent* event) {
  CDialog::paintEvent(event);
  PlaceAgainWithItsFrame();
  if (firstFrameOut_) return;
  firstFrameOut_ = true;
  // Once this frame is out: a saved password's protection, the engine's and
  // the sounds' libraries load beside the event loop; the password goes into
  // its box and the agent starts here when they are in. The sound card's
  // follow the engine's, which the login waits for: the main window's audio
  // controls then find them in.
  QTimer::singleShot(0, this, [self = QPointer<CMyOrvsoftDlg>(this)] {
    if (SavedPasswordsPending()) {
      LoadDataProtectionInBackground([self] {
        if (self) self->FillSavedPassword();
      });
    }
    LoadSoundsInBackground();
    PrepareSipStack([self] {
      LoadSoundCardInBackground();
      if (self) self->StartSipAgent();
    });
  });
}

bool CMyOrvsoftDlg::StartSipAgent() {
  if (agentAttempted_) return agentRunning_;
  // A window that is closing starts nothing any more.
  if (closing_) return false;
  agentAttempted_ = true;
  agentRunning_ = StartSipStack(SipEvents::Instance());
  if (!agentRunning_) {
    MessageBox(QStringLiteral("程序启动失败!"), kDefaultCaption, MbType::Ok, this);
    PostMessage(WM_CLOSE);
    return false;
  }
  RegisterSipThread();
  return true;
}

void CMyOrvsoftDlg::showEvent(QShowEvent* event) {
  CDialog::showEvent(event);
  // Placed as it is shown, with the frame as far as it is known yet (none
  // before the window manager has framed it), and again at its first paint.
  if (!placed_) {
    placed_ = true;
    PlaceOnScreen();
    WatchForTheFrame(kFrameWatchTicks);
  }
}

void CMyOrvsoftDlg::WatchForTheFrame(int ticksLeft) {
  // No event says the window manager has told the frame's size: look a few
  // times while it frames the window (never framed offscreen).
  if (ticksLeft <= 0) return;
  QTimer::singleShot(kFrameWatchTickMs, this, [this, ticksLeft] {
    PlaceAgainWithItsFrame();
    if (OuterSize() == size()) WatchForTheFrame(ticksLeft - 1);
  });
}

void CMyOrvsoftDlg::moveEvent(QMoveEvent* event) {
  CDialog::moveEvent(event);
  // The window manager moves the window as it frames it; Qt may learn the
  // frame's size at the first paint or only at a later move.
  PlaceAgainWithItsFrame();
}

void CMyOrvsoftDlg::PlaceAgainWithItsFrame() {
  // The place is for the window with its frame: taken again whenever the
  // frame's size differs from the one it was placed with. The user's own
  // moves leave that size alone, so they stand.
  if (placed_ && OuterSize() != placedOuterSize_) PlaceOnScreen();
}

QSize CMyOrvsoftDlg::OuterSize() const {
  // The window's own frame size is refreshed only at its next move; the
  // window manager may say how large the frame is after the last one.
  const QWindow* handle = windowHandle();
  return handle ? handle->frameGeometry().size() : frameGeometry().size();
}

void CMyOrvsoftDlg::PlaceOnScreen() {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect work = screen->availableGeometry();
  const QSize outer = OuterSize();
  const int x = work.width() - outer.width() - 220;
  const int y = (work.height() - outer.height()) / 2 - 60;
  placedOuterSize_ = outer;
  // The window's own move counts the frame it knew at its last move.
  if (QWindow* handle = windowHandle()) {
    handle->setFramePosition(QPoint(x, y));
  } else {
    move(x, y);
  }
}

void CMyOrvsoftDlg::LoadSavedLogins() {
  ReadSavedLogins();
  passwordAwaited_.reset();
  // Once the window is on the screen there is no first frame to keep light.
  if (firstFrameOut_) UnprotectSavedPasswords();
  QComboBox* names = NameBox(*this);
  // Adding an item to the list must not change the typed text: Qt would
  // make the first item current.
  QString text = names->currentText();
  for (const SavedLogin& row : g_savedLogins) {
    const QString name = QString::fromStdString(row.username);
    // The box is sorted: insert each name at its place.
    int at = 0;
    while (at < names->count() && names->itemText(at) < name) ++at;
    names->insertItem(at, name);
    names->setCurrentIndex(-1);
    names->setEditText(text);
    if (row.defaultuser == "1") {
      if (row.saveuser == "1") {
        text = name;
        names->setEditText(name);
        CheckItem(IDC_LOGIN_SAVE_ACCOUNT, true);
      }
      if (row.savepass == "1") {
        if (row.storedpass.empty()) {
          PasswordEdit(*this)->setText(QString::fromStdString(row.userpass));
        } else {
          passwordAwaited_ = row.username;
        }
        CheckItem(IDC_LOGIN_SAVE_PASSWORD, true);
      }
    }
  }
}

void CMyOrvsoftDlg::FillSavedPassword() {
  UnprotectSavedPasswords();
  if (!passwordAwaited_) return;
  const std::string name = *std::exchange(passwordAwaited_, std::nullopt);
  for (const SavedLogin& row : g_savedLogins) {
    if (row.username != name) continue;
    // One that cannot be read back is not saved: its box says so, as when
    // the window opens on it.
    if (row.savepass == "1") {
      PasswordEdit(*this)->setText(QString::fromStdString(row.userpass));
    } else {
      CheckItem(IDC_LOGIN_SAVE_PASSWORD, false);
    }
    return;
  }
}

void CMyOrvsoftDlg::OnCbnSelchangeUserName() {
  QComboBox* names = NameBox(*this);
  const std::string chosen = names->itemText(names->currentIndex()).toStdString();
  UnprotectSavedPasswords();
  for (const SavedLogin& row : g_savedLogins) {
    if (row.username != chosen) continue;
    passwordAwaited_.reset();
    names->setEditText(QString::fromStdString(row.username));
    CheckItem(IDC_LOGIN_SAVE_ACCOUNT, row.saveuser == "1");
    if (row.savepass == "1") {
      PasswordEdit(*this)->setText(QString::fromStdString(row.userpass));
      CheckItem(IDC_LOGIN_SAVE_PASSWORD, true);
    } else {
      PasswordEdit(*this)->clear();
      CheckItem(IDC_LOGIN_SAVE_PASSWORD, false);
    }
    return;
  }
}

void CMyOrvsoftDlg::OnBnClickedSaveAccount() {
  if (!IsItemChecked(IDC_LOGIN_SAVE_ACCOUNT)) CheckItem(IDC_LOGIN_SAVE_PASSWORD, false);
}

void CMyOrvsoftDlg::OnBnClickedSavePassword() {
  if (IsItemChecked(IDC_LOGIN_SAVE_PASSWORD)) CheckItem(IDC_LOGIN_SAVE_ACCOUNT, true);
}

void CMyOrvsoftDlg::SetStatus(const QString& text) { SetItemText(IDC_LOGIN_STATUS, text); }

void ShowLoginIdle(platform::CDialog& login, const QString& text) {
  login.ShowItem(IDC_LOGIN_BUTTON, true);
  login.ShowItem(IDC_LOGIN_ANIMATION, false);
  login.SetItemText(IDC_LOGIN_STATUS, text);
}

void ShowLoginFailure(platform::CDialog& login, const QString& text) {
  ShowLoginIdle(login, text);
  PlaySound(IDR_WAVE_ERROR);
}

void CMyOrvsoftDlg::ShowIdle(const QString& failureText) { ShowLoginIdle(*this, failureText); }

void CMyOrvsoftDlg::ShowFailure(const QString& text) { ShowLoginFailure(*this, text); }

void CMyOrvsoftDlg::ShowBusy(const QString& text) {
  ShowItem(IDC_LOGIN_ANIMATION, true);
  ShowItem(IDC_LOGIN_BUTTON, false);
  SetStatus(text);
}

void CMyOrvsoftDlg::OnBnClickedLogin() {
  RegisterSipThread();
  // Enter reaches here while the button is hidden: one login at a time. Every
  // road back to idle shows the button, so its being shown is the idle state.
  if (!IsItemVisible(IDC_LOGIN_BUTTON)) return;
  // Pressed before the saved password came into its box: it comes now, and
  // the login is made with it.
  FillSavedPassword();

  const std::string name = NameBox(*this)->currentText().toStdString();
  const std::string password = PasswordEdit(*this)->text().toStdString();
  const QString refusal = [&]() -> QString {
    if (name.empty()) return QStringLiteral("登陆名称必须输入");
    if (password.empty()) return QStringLiteral("登陆密码必须输入");
    if (Cp936Length(name) <= 2) return QStringLiteral("登陆名称格式错误");
    if (Cp936Length(password) <= 2) return QStringLiteral("登陆密码必须格式错误");
    return {};
  }();
  if (!refusal.isEmpty()) {
    SetStatus(refusal);
    PlaySound(IDR_WAVE_ERROR);
    return;
  }
  // Pressed before the agent came up (it comes up after the first frame):
  // the login waits for it here.
  if (!StartSipAgent()) return;
  // The password is saved at the first registration: its protection loads
  // meanwhile, not then on this thread.
  if (IsItemChecked(IDC_LOGIN_SAVE_PASSWORD)) LoadDataProtectionInBackground([] {});

  g_session.loginName = name;
  g_session.loginPassword = password;
  ++loginAttempt_;
  StartLoginThread();
  ShowBusy(QStringLiteral("正在访问服务器"));
  SetTimer(TIMER_LOGIN_TIMEOUT, kLoginTimeoutMs);
}

void CMyOrvsoftDlg::OnTimer(int id) {
  if (id != TIMER_LOGIN_TIMEOUT) return;
  KillTimer(TIMER_LOGIN_TIMEOUT);
  ShowFailure(QStringLiteral("失败:服务器通讯失败"));
}

void CMyOrvsoftDlg::SaveLogin() {
  StoreSavedLogin(g_session.loginName, g_session.loginPassword, IsItemChecked(IDC_LOGIN_SAVE_ACCOUNT),
                  IsItemChecked(IDC_LOGIN_SAVE_PASSWORD));
}

void CMyOrvsoftDlg::OnStnClickedRegister() { OpenUrlInBrowser(QString::fromStdString(WebPages::Registration())); }

void CMyOrvsoftDlg::OnStnClickedWebsite() { OpenUrlInBrowser(QString::fromStdString(WebPages::Website())); }

void CMyOrvsoftDlg::OnStnClickedRecoverPassword() {
  OpenUrlInBrowser(QString::fromStdString(WebPages::RecoverPassword()));
}

void CMyOrvsoftDlg::OnStnClickedDeleteInfo() {
  QComboBox* names = NameBox(*this);
  DeleteLoginInfo(names->currentText().toStdString());
  names->setEditText(QString());
  PasswordEdit(*this)->clear();
  CheckItem(IDC_LOGIN_SAVE_ACCOUNT, false);
  CheckItem(IDC_LOGIN_SAVE_PASSWORD, false);
  names->clear();
  LoadSavedLogins();
}

long CMyOrvsoftDlg::OnShowMainPanel() {
  hide();
  if (!main_) {
    main_ = std::make_unique<CMain>();
    main_->Create(this);
  }
  main_->show();
  return 0;
}

long CMyOrvsoftDlg::OnShowNewsPopup() {
  // One more pop-up each time, beside any still showing.
  CUIThread::Start(*this);
  return 0;
}

long CMyOrvsoftDlg::OnAddSipAccount() {
  // Without an account no registration reports: the login ends here.
  if (!AddServiceAccount()) ShowFailure(QString::fromUtf8(kUnusableAccountText));
  return 0;
}

void CMyOrvsoftDlg::OnClose() {
  closing_ = true;
  RegisterSipThread();
  if (g_session.recorderId != -1) {
    DestroyRecorder(g_session.recorderId);
    g_session.recorderId = -1;
  }
  if (g_session.accountId != -1) DestroySipAgent();
  // The main window goes with its owner when the run ends (its teardown
  // removes the tray icon); it may be the caller of this close, so it is
  // only hidden here.
  if (main_) main_->hide();
  DefaultClose();
}

bool CMyOrvsoftDlg::PreTranslateMessage(QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Escape:
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      OnBnClickedLogin();
      return true;
    default:
      return false;
  }
}
