/*
 * Wipes the logged-in user's call records from the database, then has each open view that lists
 * them list them again.
 */
#include "pages/clear_call_records.h"

#include "pages/account/main_sms.h"
#include "pages/calling/main_callback.h"
#include "pages/calling/main_phone.h"
#include "pages/page_host.h"
#include "pages/page_registry.h"
#include "session/call_records.h"
#include "session/database.h"
#include "session/session_state.h"

void ClearCallRecords() {
  DeleteCallRecords(g_db, g_session.loginName);
  // Each refresh is skipped when its page is not open, since its registry entry is then null.
  if (PageHost* host = g_pages.host) host->CallRecordsPage().ShowPage();
  if (CMainCallback* callback = g_pages.mainCallback) callback->RefreshRecentNumbers();
  if (CMainPhone* phone = g_pages.mainPhone) phone->RefreshRecentNumbers();
}
