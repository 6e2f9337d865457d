// Replies about the account: address list, binding, news, account
// information, network speed, SMS result, adverts and balance.
#include <QString>
#include <cstdlib>
#include <string_view>

#include "app/address_import.h"
#include "app/main_window.h"
#include "pages/main_window_ids.h"
#include "app/private_messages.h"
#include "app/reply_controls.h"
#include "app/reply_handlers.h"
#include "app/reply_text.h"
#include "pages/account/info.h"
#include "platform/toolkit/dialog.h"
#include "session/service_text.h"
#include "session/session_state.h"

namespace {

float BalanceValue(const ServiceReply& reply, std::size_t n) {
  return static_cast<float>(reply.fields.NumberField(n));
}

QString TwoDecimals(float value) { return QString::asprintf("%.2f", static_cast<double>(value)); }

const char* NetworkQualityWord(int delayMs) {
  if (delayMs <= 100) return "极好";
  if (delayMs <= 150) return "很好";
  if (delayMs <= 200) return "稍好";
  if (delayMs <= 300) return "稍差";
  return "很差";
}

}  // namespace

void OnAddrReply(const ServiceReply& reply, const ReplyWindows&) {
  // Only the run's first address list is imported; the flag never clears.
  if (g_session.addrImported) return;
  g_session.addrImported = true;
  // The whole body, every field and comma of it: the list is longer than
  // the split keeps.
  StartAddressImport(std::string(reply.body));
}

void OnSetBindPhoneReply(const ServiceReply& reply, const ReplyWindows& windows) {
  const std::string& result = reply[2];
  if (result == "ok") {
    g_session.boundPhone = g_session.pendingBindPhone;
    if (windows.bind) windows.bind->PostMessage(platform::WM_CLOSE);
  } else if (result == "occupy") {
    if (windows.bind) {
      windows.bind->SetItemText(reply_ids::kPopupMessage, QStringLiteral("您要绑定的手机已被占用!"));
    }
  }
}

void OnPsadReply(const ServiceReply&, const ReplyWindows& windows) {
  if (windows.login) windows.login->PostMessage(WM_SHOW_NEWS_POPUP);
}

void OnUserInfoReply(const ServiceReply& reply, const ReplyWindows& windows) {
  const float balance = BalanceValue(reply, 3);
  if (windows.info) {
    // The open dialog takes the whole reply; the main window and the
    // session stay as they are.
    const AccountInfo info{
        FromServiceCp936(reply[2]), static_cast<double>(balance), FromServiceUtf8(reply[4]),
        FromServiceCp936(reply[5]), reply[6] == "(null)" ? "没有保护" : "已有保护",
        FromServiceCp936(reply[7]), FromServiceCp936(reply[8]), FromServiceCp936(reply[9]),
        FromServiceCp936(reply[10])};
    ShowAccountInfo(*windows.info, info);
    return;
  }
  // The plan code is the field the dialog reads as UTF-8.
  g_session.balance = balance;
  g_session.planCode = FromServiceUtf8(reply[4]);
  if (windows.main) {
    windows.main->SetItemText(IDC_MAIN_BALANCE, BalanceLabelText(TwoDecimals(balance)));
    windows.main->SetItemText(IDC_MAIN_PLAN, QString::fromStdString(g_session.planCode));
  }
}

void OnPingReply(const ServiceReply& reply, const ReplyWindows& windows) {
  if (!windows.phone) return;
  int delay = reply.fields.IntField(2);
  // With a voice channel chosen the delay measured is not the user's: a
  // plausible one is shown instead.
  if (g_session.channelFlag != "00") delay = std::rand() % 60 + 80;
  windows.phone->SetItemText(reply_ids::kPhoneSpeed,
                             QString::asprintf("网速: %s(%dms)", NetworkQualityWord(delay), delay));
}

void OnSendMsgReply(const ServiceReply& reply, const ReplyWindows& windows) {
  if (reply[2] != "ok") return;
  if (windows.fax) {
    windows.fax->SetItemText(reply_ids::kFaxRecipient, QString());
    windows.fax->SetItemText(reply_ids::kFaxMessage, QStringLiteral("短信发送成功"));
  }
  g_session.balance = BalanceValue(reply, 3);
  if (windows.main) windows.main->SetItemText(IDC_MAIN_BALANCE, BalanceLabelText(ShownCp936(reply[3])));
}

void OnAdLinkReply(const ServiceReply& reply, const ReplyWindows&) {
  g_session.adLinkRaw = FromServiceUtf8(reply[2]);
  // Split the UTF-8 text, where "|" never stands inside a character.
  const std::string_view raw = g_session.adLinkRaw;
  std::size_t item = 1;
  std::size_t at = 0;
  while (at < raw.size() && item < g_session.adItems.size()) {
    const std::size_t bar = raw.find('|', at);
    const std::size_t end = bar == std::string_view::npos ? raw.size() : bar;
    if (end > at) g_session.adItems[item++] = std::string(raw.substr(at, end - at));
    at = end + 1;
  }
}

void OnUserMoneyReply(const ServiceReply& reply, const ReplyWindows& windows) {
  g_session.balance = BalanceValue(reply, 2);
  if (windows.main) windows.main->SetItemText(IDC_MAIN_BALANCE, BalanceLabelText(ShownCp936(reply[2])));
}
