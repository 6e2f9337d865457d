#include "app/main_window.h"

#include <QKeyEvent>
#include <QLabel>

#include "app/address_list_download.h"
#include "app/adverts.h"
#include "app/login_dialog.h"
#include "app/main_settings.h"
#include "pages/main_window_ids.h"
#include "pages/page_registry.h"
#include "pages/popup_dialog.h"
#include "app/private_messages.h"
#include "pages/calling/set_tools.h"
#include "platform/toolkit/key_filter.h"
#include "resources/program_icon.h"
#include "platform/toolkit/message_box.h"
#include "platform/web/shell.h"
#include "platform/toolkit/skin_items.h"
#include "platform/sound/sound.h"
#include "resources/dialogs/dialogs.h"
#include "resources/resource.h"
#include "session/command_channel.h"
#include "session/session_state.h"
#include "session/sip_agent.h"

using namespace platform;

namespace {

// Places in pixels of the client area, as the window sets them at start.
// They were measured against the dialog units of the window's template (7 x
// 15 pixels per 4 x 8 units: a client of 254 x 523), which the window uses.
// Pages: at 44,109 and 206 wide, as tall as the pages' own templates are
// drawn (246 units at 6 x 13), so the advert line fits below them.
constexpr QRect kPagePlace(44, 109, 206, 400);
// The advert line: in the window's foot, under the pages, which would cover
// it at its template place.
constexpr QRect kAdvertPlace(47, 509, 201, 14);
// The hide button: at the top right, above the settings button, not on it.
constexpr QRect kHideButtonPlace(213, 0, 21, 15);
// The login name: under the account button, not inside it.
constexpr QRect kLoginNamePlace(10, 66, 56, 15);

constexpr platform::SkinItem kSkinItems[] = {
    {IDC_MAIN_ACCOUNT_INFO, SKIN_BUTTON, "button_mian_logo"},
    {IDC_MAIN_SETTINGS, SKIN_BUTTON, "button_mian_tool"},
    {IDC_MAIN_LEFT_PHONE, SKIN_RADIO, "main_left_phone"},
    {IDC_MAIN_LEFT_CALLBACK, SKIN_RADIO, "main_left_callback"},
    {IDC_MAIN_LEFT_MEETME, SKIN_RADIO, "main_left_meetme"},
    {IDC_MAIN_LEFT_SMS, SKIN_RADIO, "main_left_sms"},
    {IDC_MAIN_LEFT_ADDRESS, SKIN_RADIO, "main_left_address"},
    {IDC_MAIN_LEFT_ACCT, SKIN_RADIO, "main_left_acct"},
    {IDC_MAIN_LEFT_FAX, SKIN_RADIO, "main_left_fax"},
    {IDC_MAIN_NUMBER, SKIN_STATIC, "staticOrv"},
    {IDC_MAIN_BALANCE, SKIN_STATIC, "staticOrv"},
    {IDC_MAIN_PLAN, SKIN_STATIC, "staticOrv"},
    {IDC_MAIN_LOGIN_NAME, SKIN_STATIC, "staticOrv"},
    {IDC_MAIN_ADVERT, SKIN_STATIC, "static_ad"},
    {IDC_MAIN_HIDE, SKIN_BUTTON, "btnSysMin1"},
    {IDC_MAIN_MARK, SKIN_BUTTON, "button_mark3"},
};

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

void SendToLoginWindow(unsigned message) {
  if (CMyOrvsoftDlg* login = g_pages.loginDlg) login->SendMessage(message);
}

}  // namespace

QString BalanceLabelText(const QString& amount) {
  return QStringLiteral("余额: ") + amount + QStringLiteral("元");
}

CMain::CMain() : CDialog(resources::kDialog129), m_icon(resources::LoadProgramIcon()) {}

CMain::~CMain() {
  if (g_pages.main == this) {
    g_pages.main = nullptr;
    g_pages.host = nullptr;
  }
}

MessageMap CMain::GetMessageMap() const {
  static const MessageMapEntry map[] = {
      On(Command(IDC_MAIN_ACCOUNT_INFO, Notify::Clicked), &CMain::OnBnClickedAccountInfo),
      On(Command(IDC_MAIN_LEFT_PHONE, Notify::Clicked), &CMain::OnBnClickedMainPhone),
      On(Command(IDC_MAIN_LEFT_CALLBACK, Notify::Clicked), &CMain::OnBnClickedMainCallback),
      On(Command(IDC_MAIN_LEFT_MEETME, Notify::Clicked), &CMain::OnBnClickedMainMeetm),
      On(Command(IDC_MAIN_LEFT_SMS, Notify::Clicked), &CMain::OnBnClickedMainSms),
      On(Command(IDC_MAIN_LEFT_FAX, Notify::Clicked), &CMain::OnBnClickedMainFax),
      On(Command(IDC_MAIN_LEFT_ACCT, Notify::Clicked), &CMain::OnBnClickedMainAcct),
      On(Command(IDC_MAIN_LEFT_ADDRESS, Notify::Clicked), &CMain::OnBnClickedMainAddress),
      On(Command(IDC_MAIN_SETTINGS, Notify::Clicked), &CMain::OnBnClickedSettings),
      On(Command(IDC_MAIN_ADVERT, Notify::Clicked), &CMain::OnStnClickedAdvert),
      On(Command(IDC_MAIN_HIDE, Notify::Clicked), &CMain::OnBnClickedMinimize),
  };
  return map;
}

void CMain::DoDataExchange() {
  m_adText = Item<QLabel>(IDC_MAIN_ADVERT);
  m_numberText = Item<QLabel>(IDC_MAIN_NUMBER);
  m_balanceText = Item<QLabel>(IDC_MAIN_BALANCE);
  m_planText = Item<QLabel>(IDC_MAIN_PLAN);
}

bool CMain::OnInitDialog() {
  DoDataExchange();
  setWindowIcon(m_icon);
  SkinControls();
  PlaceControls();
  PlaceAtOwner();
  LoadRecordSettings();
  CreatePages();

  g_pages.main = this;
  g_pages.host = this;
  g_pages.info = nullptr;
  CheckItem(IDC_MAIN_LEFT_PHONE, true);

  m_adIndex = 1;
  SetTimer(TIMER_MAIN_AD_ROTATE, kAdRotateMs);
  SetAccountLabels();
  g_session.addressBookMode = "soft";
  SetTimer(TIMER_MAIN_GETADDR, kGetAddrDelayMs);
  PlaySound(IDR_WAVE_STARTUP);
  m_trayIcon.Add(m_icon, [this] { OnTrayLeftButtonUp(); });
  StartAddressListDownload();
  SetTimer(TIMER_MAIN_NEWS, kNewsDelayMs);
  return true;
}

void CMain::SkinControls() { SkinDialogItems(*this, "dialog_main", kSkinItems); }

void CMain::PlaceControls() {
  if (QWidget* mark = Item(IDC_MAIN_MARK)) {
    mark->setGeometry(frameGeometry().width() - 135, 3, mark->width(), mark->height() - 3);
  }
  if (QWidget* hide = Item(IDC_MAIN_HIDE)) hide->setGeometry(kHideButtonPlace);
  SetItemText(IDC_MAIN_LOGIN_NAME, Text(g_session.loginName));
  if (QWidget* name = Item(IDC_MAIN_LOGIN_NAME)) name->setGeometry(kLoginNamePlace);
  if (QWidget* advert = Item(IDC_MAIN_ADVERT)) advert->setGeometry(kAdvertPlace);
}

void CMain::PlaceAtOwner() {
  // An owned pop-up opens at its template place, 0,0: its window's corner at
  // the corner of the owner's client area. Placed here, before it is first
  // shown, so nothing centres it on the owner; its own frame does not count.
  if (const QWidget* owner = parentWidget()) move(owner->geometry().topLeft());
}

std::array<platform::CDialog*, 7> CMain::Pages() {
  // In the order they are created: each page initialises while it is created.
  return {&m_mainPhone, &m_mainCallback, &m_mainMeetm, &m_mainSms,
          &m_mainFax,   &m_mainAcct,     &m_mainAddress};
}

void CMain::CreatePages() {
  for (platform::CDialog* page : Pages()) {
    page->Create(this);
    page->setFixedSize(kPagePlace.size());
    page->move(kPagePlace.topLeft());
    page->raise();
    page->setVisible(page == &m_mainPhone);
  }
}

void CMain::SetAccountLabels() {
  m_numberText->setText(QStringLiteral("号码: ") + Text(g_session.sipUser));
  m_balanceText->setText(BalanceLabelText(Text(g_session.balanceText)));
  m_planText->setText(Text(g_session.planCode));
}

void CMain::ShowOnlyPage(platform::CDialog& shown) {
  for (platform::CDialog* page : Pages()) {
    if (page != &shown) page->hide();
  }
  shown.show();
}

void CMain::ShowPageFromLeftBar(platform::CDialog& page) {
  ShowOnlyPage(page);
  // From the left bar a double click in the address book calls by softphone.
  g_session.addressBookMode = "soft";
}

void CMain::OnBnClickedMainPhone() { ShowPageFromLeftBar(m_mainPhone); }
void CMain::OnBnClickedMainCallback() { ShowPageFromLeftBar(m_mainCallback); }
void CMain::OnBnClickedMainMeetm() { ShowPageFromLeftBar(m_mainMeetm); }
void CMain::OnBnClickedMainSms() { ShowPageFromLeftBar(m_mainSms); }
void CMain::OnBnClickedMainFax() { ShowPageFromLeftBar(m_mainFax); }
void CMain::OnBnClickedMainAcct() { ShowPageFromLeftBar(m_mainAcct); }
void CMain::OnBnClickedMainAddress() { ShowPageFromLeftBar(m_mainAddress); }

void CMain::OnBnClickedAccountInfo() {
  // The dialog asks the information form itself as it opens; the command's
  // "userinfo" reply then finds it open and fills it too.
  ShowPopupDialogFreedOnClose(m_info, g_pages.info, this);
  SendServiceCommand(GetUserInfoCommand());
}

void CMain::OnBnClickedSettings() {
  CSetTools settings;
  settings.Create(this);
  settings.exec();
}

void CMain::OnTimer(int id) {
  switch (id) {
    case TIMER_MAIN_AD_ROTATE:
      RotateAdvertLine();
      break;
    case TIMER_MAIN_GETADDR:
      KillTimer(TIMER_MAIN_GETADDR);
      SendServiceCommand(GetAddrCommand());
      break;
    case TIMER_MAIN_NEWS:
      KillTimer(TIMER_MAIN_NEWS);
      SendToLoginWindow(WM_SHOW_NEWS_POPUP);
      break;
    default:
      break;
  }
}

void CMain::RotateAdvertLine() {
  const AdvertTick tick = RotateAdvert(g_session.adItems, m_adIndex);
  m_adText->setText(Text(tick.text));
  m_adIndex = tick.nextIndex;
}

void CMain::OnStnClickedAdvert() {
  const std::optional<std::string> address =
      AdvertAddress(g_session.adItems, m_adText->text().toStdString());
  // Only web addresses are opened: the service's list must not start
  // programs or open local files.
  if (address) OpenUrlInBrowser(Text(*address));
}

void CMain::OnBnClickedMinimize() {
  // Without a tray icon a hidden window could never come back, so it is
  // minimised to the task bar instead.
  if (m_trayIcon.IsPresent()) {
    hide();
  } else {
    showMinimized();
  }
}

void CMain::OnTrayLeftButtonUp() { show(); }

void CMain::OnClose() {
  if (g_session.callId != -1 || g_session.duofangCallId != -1) {
    MessageBox(QStringLiteral("您当前正在呼叫中..请先结束通话!"), kDefaultCaption, MbType::Ok, this);
    return;
  }
  // The window goes at once; the engine's shutdown below still waits, within
  // its bound, for the un-register and the hang-ups.
  hide();
  SaveVolumes();
  RegisterSipThread();
  if (g_session.recorderId != -1) {
    DestroyRecorder(g_session.recorderId);
    g_session.recorderId = -1;
  }
  if (g_session.accountId != -1) DestroySipAgent();
  m_trayIcon.Delete();
  // The login window ends the run; it only hides this window, which it
  // destroys after the event loop has ended, so returning here is safe.
  SendToLoginWindow(WM_CLOSE);
  DefaultClose();
}

bool CMain::PreTranslateMessage(QKeyEvent& event) { return IsEscOrEnter(event); }

void CMain::ShowPage(MainPage page) {
  switch (page) {
    case MainPage::Phone:
      return ShowOnlyPage(m_mainPhone);
    case MainPage::Callback:
      return ShowOnlyPage(m_mainCallback);
    case MainPage::Meetm:
      return ShowOnlyPage(m_mainMeetm);
    case MainPage::Fax:
      return ShowOnlyPage(m_mainFax);
    case MainPage::Address:
      return ShowOnlyPage(m_mainAddress);
  }
}

void CMain::CheckLeftBarButton(int id) {
  for (const int button : {IDC_MAIN_LEFT_PHONE, IDC_MAIN_LEFT_CALLBACK, IDC_MAIN_LEFT_MEETME,
                           IDC_MAIN_LEFT_SMS, IDC_MAIN_LEFT_FAX, IDC_MAIN_LEFT_ACCT,
                           IDC_MAIN_LEFT_ADDRESS}) {
    CheckItem(button, button == id);
  }
}
