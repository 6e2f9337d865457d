// The rules that the service's pushed reports run on their pages: the
// callback legs and the conference member table. The reply dispatcher calls
// them with the report's three values (UTF-8).
#pragma once

#include <string>

// "callbackstats": a callback leg's number, state word and the service's call
// id; applied while the callback page exists.
void ApplyCallbackLegReport(const std::string& phone, const std::string& state, const std::string& callId);

// "meetmestats": a conference member's number, state word and member id;
// applied to the member table always, so a member's end leaves its record
// whether or not its page is shown.
void ApplyMeetingMemberReport(const std::string& phone, const std::string& state, const std::string& memberId);
