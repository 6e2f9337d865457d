#include "pages/clear_call_records.h"

#include "app/main_window.h"
#include "app/page_registry.h"
#include "pages/calling/main_callback.h"
#include "pages/calling/main_phone.h"
#include "session/call_records.h"
#include "session/database.h"
#include "session/session_state.h"

void ClearCallRecords() {
  DeleteCallRecords(g_db, g_session.loginName);
  if (CMain* main = g_pages.main) main->m_mainSms.ShowPage();
  if (CMainCallback* callback = g_pages.mainCallback) callback->RefreshRecentNumbers();
  if (CMainPhone* phone = g_pages.mainPhone) phone->RefreshRecentNumbers();
}
