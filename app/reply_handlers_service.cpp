// Replies about the run itself: the service's notices and close requests,
// and the login result over the command channel.
#include <QString>
#include <array>
#include <functional>
#include <string_view>

#include "app/login_dialog.h"
#include "app/private_messages.h"
#include "app/reply_handlers.h"
#include "app/reply_text.h"
#include "app/server_resolve.h"
#include "platform/toolkit/dialog.h"
#include "platform/core/gui_thread.h"
#include "platform/toolkit/message_box.h"
#include "platform/web/shell.h"
#include "platform/sound/sound.h"
#include "resources/resource.h"
#include "session/session_state.h"
#include "session/sip_account_fields.h"
#include "session/sip_login_reply.h"
#include "session/web_pages.h"

namespace {

struct LoginRefusal {
  std::string_view status;
  const char* text;
};

constexpr std::array kLoginRefusals = {
    LoginRefusal{"systemclose", "失败:系统关闭通知"},
    LoginRefusal{"loginin", "失败:账号已经登陆"},
    LoginRefusal{"infoerror0", "失败:用户信息错误"},
    LoginRefusal{"userlock", "帐号已被锁定,24小时后解锁"},
    LoginRefusal{"userupdate", "版本已过期,请访问网站升级"},
};

}  // namespace

void OnNoticeReply(const ServiceReply& reply, const ReplyWindows& windows) {
  const std::string& keyword = reply.fields.Keyword();
  // The road is handed to the event loop: it ends the engine, which must not
  // go while it is still delivering this reply.
  const std::function<void()> close = windows.closeByService;
  if (keyword == "close") {
    if (close) platform::PostToGui(nullptr, close);
    return;
  }
  const QString text = ShownCp936(reply[2]);
  if (keyword == "warning") {
    platform::MessageBoxLater(text);
  } else if (keyword == "warningclose") {
    platform::MessageBoxLater(text, platform::kDefaultCaption, close);
  }
}

void OnUserLoginReply(const ServiceReply& reply, const ReplyWindows& windows) {
  platform::CDialog* login = windows.login;
  if (login) login->KillTimer(TIMER_LOGIN_TIMEOUT);
  const std::string& status = reply[2];
  if (status == "ok") {
    const SipLoginReply account = ParseSipLoginReply(reply.fields);
    // Fields that cannot make an account never reach the session (whose
    // server the sender check trusts) nor the engine.
    if (!IsUsableSipAccount(account)) {
      if (login) ShowLoginFailure(*login, QString::fromUtf8(kUnusableAccountText));
      return;
    }
    // The session holds the account before the window acts on it.
    StoreSipLogin(account, g_session);
    ResolveServerHostLater(g_session.serverHost);
    if (!login) return;
    login->SetItemText(IDC_LOGIN_STATUS, QStringLiteral("正在登陆服务器"));
    login->PostMessage(WM_ADD_SIP_ACCOUNT);
    return;
  }
  if (!login) return;
  for (const LoginRefusal& refusal : kLoginRefusals) {
    if (status != refusal.status) continue;
    ShowLoginFailure(*login, QString::fromUtf8(refusal.text));
    if (status == "systemclose") {
      platform::OpenUrlInBrowser(QString::fromStdString(WebPages::SystemClosed()));
    }
    return;
  }
}
