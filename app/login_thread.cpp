#include "app/login_thread.h"

#include <QPointer>
#include <QString>

#include "app/login_dialog.h"
#include "pages/page_registry.h"
#include "app/private_messages.h"
#include "platform/core/gui_thread.h"
#include "platform/core/workers.h"
#include "session/http_post.h"
#include "session/login_reply.h"
#include "session/server_address.h"
#include "session/session_state.h"
#include "session/sip_account_fields.h"
#include "session/web_pages.h"

void StartLoginThread() {
  const std::string url = WebPages::LoginForm();
  const HttpForm form = LoginForm(g_session.loginName, g_session.loginPassword);
  const QPointer<QObject> window = g_pages.loginDlg;
  const int attempt = g_pages.loginDlg ? g_pages.loginDlg->LoginAttempt() : 0;
  platform::Workers::Instance().Start([url, form, window, attempt](const std::atomic<bool>& abort) {
    std::string reply;
    const bool answered = HttpPost(url, form, &reply, &abort);
    if (abort) return;
    // A server named by a host name is resolved here, off the GUI thread:
    // the sender check compares the addresses replies come from.
    const HttpLoginReply login = answered ? ParseHttpLoginReply(reply) : HttpLoginReply{};
    std::string host = login.result == LoginResult::Ok ? login.serverHost : std::string();
    std::vector<std::string> addresses = ResolveHostAddresses(host, &abort);
    if (abort) return;
    // The answer is dropped when the window that asked has gone.
    platform::PostWhileAlive(window, [answered, login, attempt, host = std::move(host),
                                      addresses = std::move(addresses)] {
      // A late answer still logs in, unless the user has pressed login again
      // since: it would store this account under the name typed since.
      if (!g_pages.loginDlg || g_pages.loginDlg->LoginAttempt() != attempt) return;
      g_session.resolvedHost = host;
      g_session.resolvedAddresses = addresses;
      HandleLoginReply(answered, login);
    });
  });
}

void HandleLoginReply(bool answered, const HttpLoginReply& login) {
  CMyOrvsoftDlg* window = g_pages.loginDlg;
  if (!window) return;
  if (!answered) {
    // The time-out keeps running: only an answer stops it.
    window->ShowFailure(QStringLiteral("失败:服务器通信失败"));
    return;
  }
  window->KillTimer(TIMER_LOGIN_TIMEOUT);

  // With the time-out stopped, every end of this answer shows here.
  if (login.result != LoginResult::Ok) {
    window->ShowFailure(QString::fromStdString(LoginRefusalText(login.result)));
    return;
  }
  if (!IsUsableSipAccount(login)) {
    window->ShowFailure(QString::fromUtf8(kUnusableAccountText));
    return;
  }
  StoreHttpLogin(login, g_session);
  window->SetStatus(QStringLiteral("正在登陆服务器"));
  window->SendMessage(WM_ADD_SIP_ACCOUNT);
}
