// The rules that the service's pushed reports run on their pages: the
// callback legs and the conference member table. They arrive with those
// pages; the reply dispatcher calls them with the report's three values
// (UTF-8) whenever the page exists.
#pragma once

#include <string>

// "callbackstats": a callback leg's number, state word and the service's call id.
void ApplyCallbackLegReport(const std::string& phone, const std::string& state,
                            const std::string& callId);

// "meetmestats": a conference member's number, state word and member id.
void ApplyMeetingMemberReport(const std::string& phone, const std::string& state,
                              const std::string& memberId);
