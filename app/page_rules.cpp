/*
 * Passes the service's pushed reports on to their targets: callback leg reports go to the callback
 * page, and member reports go straight to the member table.
 */
#include "app/page_rules.h"

#include "pages/page_registry.h"
#include "pages/calling/main_callback.h"
#include "pages/calling/meeting_members.h"

void ApplyCallbackLegReport(const std::string& phone, const std::string& state,
                            const std::string& callId) {
  // A null slot means the callback page is not open, so the report is dropped.
  if (CMainCallback* page = g_pages.mainCallback) page->OnLegReport(phone, state, callId);
}

void ApplyMeetingMemberReport(const std::string& phone, const std::string& state,
                              const std::string& memberId) {
  ApplyMemberReport(phone, state, memberId);
}
