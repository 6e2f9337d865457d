#include "app/page_rules.h"

// Filled in with the callback and conference pages.
void ApplyCallbackLegReport(const std::string&, const std::string&, const std::string&) {}

void ApplyMeetingMemberReport(const std::string&, const std::string&, const std::string&) {}
