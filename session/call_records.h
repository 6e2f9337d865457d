// The call record: one row of "usercdr" per finished call, callback leg or
// conference member, owned by the logged-in user and dated when it is written.
#pragma once

#include <string>
#include <string_view>

#include "session/database.h"

// Call types of a row.
inline constexpr std::string_view kCallTypeSoft = "soft";
inline constexpr std::string_view kCallTypeCallback = "callback";
inline constexpr std::string_view kCallTypeMeetme = "meetme";

// Writes the row for `number`; `answered` is "1" or "0", `recordName` the
// recording's file name or NULL. Every value is bound.
void WriteCallRecord(const std::string& number, const std::string& answered,
                     const SqlParam& recordName, std::string_view callType);

// Deletes every row of the logged-in user, of every call type.
void DeleteCallRecordsOfUser();
