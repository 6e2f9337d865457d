#include "pages/account/info.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "pages/page_host.h"
#include "pages/page_registry.h"
#include "pages/form_request.h"
#include "platform/toolkit/key_filter.h"
#include "platform/web/shell.h"
#include "platform/toolkit/skin_items.h"
#include "resources/dialogs/dialogs.h"
#include "session/account_forms.h"
#include "session/reply_fields.h"
#include "session/service_text.h"
#include "session/session_state.h"
#include "session/web_pages.h"

using platform::Command;
using platform::Notify;
using platform::On;

namespace {

constexpr int kLabels[] = {IDC_INFO_LOGIN_NAME,  IDC_INFO_BALANCE,    IDC_INFO_PLAN,
                           IDC_INFO_EXPIRY,      IDC_INFO_PROTECTION, IDC_INFO_MEETME_SIZE,
                           IDC_INFO_LAST_IP,     IDC_INFO_LAST_LOGIN, IDC_INFO_REGISTERED};

constexpr platform::SkinItem kSkinItems[] = {
    {IDC_INFO_MARK, platform::SKIN_BUTTON, "button_mark1"},
    {IDC_INFO_LOGIN_NAME, platform::SKIN_STATIC, "staticinfo"},
    {IDC_INFO_BALANCE, platform::SKIN_STATIC, "staticinfo"},
    {IDC_INFO_PLAN, platform::SKIN_STATIC, "staticinfo"},
    {IDC_INFO_EXPIRY, platform::SKIN_STATIC, "staticinfo"},
    {IDC_INFO_PROTECTION, platform::SKIN_STATIC, "staticinfo"},
    {IDC_INFO_MEETME_SIZE, platform::SKIN_STATIC, "staticinfo"},
    {IDC_INFO_LAST_IP, platform::SKIN_STATIC, "staticinfo"},
    {IDC_INFO_LAST_LOGIN, platform::SKIN_STATIC, "staticinfo"},
    {IDC_INFO_REGISTERED, platform::SKIN_STATIC, "staticinfo"},
    {IDC_INFO_ONLINE_TOP_UP, platform::SKIN_STATIC, "linkstatic2"},
    {IDC_INFO_CHANGE_PASSWORD, platform::SKIN_STATIC, "linkstatic2"},
    {IDC_INFO_SECURITY, platform::SKIN_STATIC, "linkstatic2"},
    {IDC_INFO_TOP_UP_RECORDS, platform::SKIN_STATIC, "linkstatic2"},
    {IDC_INFO_CALL_RECORDS, platform::SKIN_STATIC, "linkstatic2"},
};

// Where the dialog opens, from the main window's top-left corner (pixels):
// beside the main window, to its left.
constexpr QPoint kOffsetFromMainWindow(-258, 130);

// The place nearest to `wanted` where all of the window lies on the screen
// of `near`: beside a main window at the screen's left edge it would open
// out of sight.
QPoint OnScreen(const QRect& wanted, const QWidget& near) {
  const QScreen* screen = near.screen() ? near.screen() : QGuiApplication::primaryScreen();
  if (!screen) return wanted.topLeft();
  const QRect work = screen->availableGeometry();
  const int right = std::max(work.left(), work.right() + 1 - wanted.width());
  const int bottom = std::max(work.top(), work.bottom() + 1 - wanted.height());
  return {std::clamp(wanted.x(), work.left(), right), std::clamp(wanted.y(), work.top(), bottom)};
}

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

void OpenAccountPage(std::string (*page)()) { platform::OpenUrlInBrowser(Utf8(page())); }

}  // namespace

AccountInfo AccountInfoFromAnswer(std::string_view answer) {
  // The whole answer passes through the code page, as every HTTP answer of
  // the service does; the word before the first comma is not looked at.
  const std::vector<std::string> tokens = SplitFields(FromServiceUtf8(std::string(answer)), 10);
  auto token = [&tokens](std::size_t n) { return n < tokens.size() ? tokens[n] : std::string(); };
  return {token(1), LeadingNumber<double>(token(2)), token(3), token(4), token(5),
          token(6), token(7), token(8), token(9)};
}

void ShowAccountInfo(platform::CDialog& dialog, const AccountInfo& info) {
  const QString texts[] = {
      QStringLiteral("登陆名称:  ") + Utf8(info.loginName),
      QStringLiteral("账户金额:  ") + QString::asprintf("%.2f", info.balance) + QStringLiteral("元"),
      QStringLiteral("套餐类型:  ") + Utf8(info.plan),
      QStringLiteral("过期时间:  ") + Utf8(info.expiry),
      QStringLiteral("密码安全:  ") + Utf8(info.protection),
      QStringLiteral("会议最多人数:  ") + Utf8(info.meetmeSize) + QStringLiteral("人"),
      QStringLiteral("上次登陆IP:  ") + Utf8(info.lastIp),
      QStringLiteral("上次登陆时间:  ") + Utf8(info.lastLogin),
      QStringLiteral("账户注册日期:  ") + Utf8(info.registered),
  };
  for (std::size_t i = 0; i < std::size(kLabels); ++i) dialog.SetItemText(kLabels[i], texts[i]);
}

CInfo::CInfo() : CDialog(resources::kDialog166) {}

CInfo::~CInfo() {
  if (g_pages.info == this) g_pages.info = nullptr;
}

platform::MessageMap CInfo::GetMessageMap() const {
  static const platform::MessageMapEntry map[] = {
      On(Command(IDC_INFO_CHANGE_PASSWORD, Notify::Clicked), &CInfo::OnStnClickedChangePassword),
      On(Command(IDC_INFO_SECURITY, Notify::Clicked), &CInfo::OnStnClickedSecurity),
      On(Command(IDC_INFO_TOP_UP_RECORDS, Notify::Clicked), &CInfo::OnStnClickedTopUpRecords),
      On(Command(IDC_INFO_CALL_RECORDS, Notify::Clicked), &CInfo::OnStnClickedCallRecords),
      On(Command(IDC_INFO_ONLINE_TOP_UP, Notify::Clicked), &CInfo::OnStnClickedOnlineTopUp),
  };
  return map;
}

bool CInfo::OnInitDialog() {
  platform::SkinDialogItems(*this, "dialog_userinfo", kSkinItems);
  // From the window's outer width, which is its own width while it has not
  // been shown and has no frame yet.
  platform::PlaceTitleMark(*this, IDC_INFO_MARK, 166, 5);
  if (QWidget* main = MainWindow()) {
    const QPoint beside = main->frameGeometry().topLeft() + kOffsetFromMainWindow;
    move(OnScreen(QRect(beside, frameGeometry().size()), *main));
  }
  UserInfoThread(*this);
  return true;
}

bool CInfo::PreTranslateMessage(QKeyEvent& event) { return IsEscOrEnter(event); }

void CInfo::OnUserInfoAnswer(const std::string& answer) {
  ShowAccountInfo(*this, AccountInfoFromAnswer(answer));
}

void CInfo::OnStnClickedChangePassword() { OpenAccountPage(WebPages::InfoEditPassword); }
void CInfo::OnStnClickedSecurity() { OpenAccountPage(WebPages::InfoPasswordProtection); }
void CInfo::OnStnClickedTopUpRecords() { OpenAccountPage(WebPages::InfoAccountList); }
void CInfo::OnStnClickedCallRecords() { OpenAccountPage(WebPages::InfoCallRecords); }
void CInfo::OnStnClickedOnlineTopUp() { OpenAccountPage(WebPages::InfoAccount); }

void CInfo::OnClose() {
  if (g_pages.info == this) g_pages.info = nullptr;
  DefaultClose();
}

void UserInfoThread(CInfo& asker) {
  PostFormFor(&asker, WebPages::UserInfoForm(),
              UserInfoForm(g_session.loginName, g_session.loginPassword),
              [info = &asker](bool answered, const std::string& answer) {
                // No answer leaves the labels as they are. A closed dialog
                // has left the slot; a dialog opened since asked for itself.
                if (answered && g_pages.info == info) info->OnUserInfoAnswer(answer);
              });
}
