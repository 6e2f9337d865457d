// The call records in "usercdr" of "db.s3db": one row per finished call,
// callback leg or conference member, owned by the logged-in user and dated
// when it is written; the call-record list reads them a page at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "session/database.h"

// Call types of a row.
inline constexpr std::string_view kCallTypeSoft = "soft";
inline constexpr std::string_view kCallTypeCallback = "callback";
inline constexpr std::string_view kCallTypeMeetme = "meetme";

struct UserCdrRow {
  std::string id;
  std::string callphone;
  std::string username;
  std::string lx;          // "1" answered, "0" not
  std::string calldate;
  std::string recordname;  // "(null)" when the call was not recorded
  std::string calltype;    // "soft", "callback" or "meetme"
};

// Writes the logged-in user's row for `number`; `answered` is "1" or "0",
// `recordName` the recording's file name or NULL. Every value is bound.
void WriteCallRecord(const std::string& number, const std::string& answered,
                     const SqlParam& recordName, std::string_view callType);

// The index the list reads by: a user's records in key order. Made when
// missing, in an existing file too, so a page and the count cost what the
// user's own records cost, not the whole table.
bool EnsureCallRecordIndex(CDbSQLite& db);

int CountCallRecords(CDbSQLite& db, const std::string& user);
// At most `limit` of the user's records after the first `start`, newest first.
std::vector<UserCdrRow> ReadCallRecordPage(CDbSQLite& db, const std::string& user, int start,
                                           int limit);
// Deletes every row of the user, of every call type.
bool DeleteCallRecords(CDbSQLite& db, const std::string& user);
