#include "session/session_records.h"

#include "session/call_records.h"
#include "session/database.h"
#include "session/saved_logins.h"
#include "session/session_state.h"
#include "session/sip_agent.h"

void ResetSessionRecords() {
  // The agent first: its callbacks read the session record.
  DestroySipAgent();
  InstallSipEngine(nullptr);
  g_db.Close();
  g_memDb.Close();
  ForgetCallRecordListing();
  SetDatabaseReporter(nullptr);
  g_savedLogins.clear();
  g_session = SessionState{};
}
