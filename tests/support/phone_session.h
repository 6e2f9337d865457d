// The session of a logged-in subscriber as the calling-page tests start it:
// "db.s3db" open, the SIP agent up on the run's engine, the service account
// added. Call it inside a TestRun.
#pragma once

#include "app/sip_events.h"
#include "session/database.h"
#include "session/session_state.h"
#include "session/sip_agent.h"

inline bool StartPhoneSession() {
  g_db.Open("db.s3db");
  if (!StartSipStack(SipEvents::Instance())) return false;
  g_session.loginName = "alice";
  g_session.sipUser = "60001";
  g_session.sipPassword = "s1p";
  g_session.serverAddress = "127.0.0.1:5060";
  g_session.balance = 12.5f;
  g_session.planCode = "A01";
  g_session.recordSwitch = "0";
  AddServiceAccount();
  return true;
}
