#include "app/sip_events.h"

#include <QString>

#include "app/call_events.h"
#include "app/login_dialog.h"
#include "pages/page_registry.h"
#include "app/private_messages.h"
#include "app/reply_dispatcher.h"
#include "platform/toolkit/no_wait_scope.h"
#include "platform/sound/sound.h"
#include "resources/resource.h"
#include "session/session_state.h"
#include "session/sip_agent.h"

SipEvents& SipEvents::Instance() {
  static SipEvents events;
  return events;
}

// Every report runs inside the engine's turn, which holds every other SIP
// message until it returns: nothing in it may wait on the user, so the boxes
// it asks for (a call record that cannot be written) are shown afterwards.
void SipEvents::OnIncomingCall(int accountId, int callId) {
  const platform::NoWaitScope noWait;
  on_incoming_call(accountId, callId);
}

void SipEvents::OnCallState(int callId) {
  const platform::NoWaitScope noWait;
  on_call_state(callId);
}

void SipEvents::OnCallMediaState(int callId) {
  const platform::NoWaitScope noWait;
  on_call_media_state(callId);
}

void SipEvents::OnRecorderFailed(int recorderId) {
  const platform::NoWaitScope noWait;
  on_recorder_failed(recorderId);
}

void SipEvents::OnPager(const sip::PagerInfo& message) {
  const platform::NoWaitScope noWait;
  on_pager(message);
}

void SipEvents::OnRegState(const sip::RegInfo& reg) {
  const platform::NoWaitScope noWait;
  if (g_session.registered) return;
  // Reports of the local account or of a replaced service account are not
  // the login's.
  if (reg.accountId != g_session.accountId) return;
  CMyOrvsoftDlg* login = g_pages.loginDlg;
  if (!reg.registered) {
    // A refused or timed-out first registration ends the login attempt: the
    // account goes, so it does not register behind the user's back later.
    if (sip::Engine* engine = SipAgent()) engine->RemoveAccount(reg.accountId);
    g_session.accountId = -1;
    if (login) {
      login->ShowFailure(QStringLiteral("失败:服务器注册失败(%1)").arg(reg.statusCode));
    }
    return;
  }
  if (login) login->SaveLogin();
  g_session.registered = true;
  if (login) {
    login->ShowIdle(QStringLiteral("登陆成功"));
    login->PostMessage(WM_SHOW_MAIN_PANEL);
  }
}

void SipEvents::OnCallTransferStatus(int callId, int statusCode, const std::string&, bool,
                                     bool* continueReports) {
  const platform::NoWaitScope noWait;
  // The program never transfers a call; one the far end transferred is ended.
  if (statusCode / 100 != 2) return;
  if (sip::Engine* engine = SipAgent()) engine->Hangup(callId, 410);
  if (continueReports) *continueReports = false;
}
