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
  std::string lx;  // "1" answered, "0" not
  std::string calldate;
  std::string recordname;  // "(null)" when the call was not recorded
  std::string calltype;    // "soft", "callback" or "meetme"
};

// Writes the logged-in user's row for `number`; `answered` is "1" or "0",
// `recordName` the recording's file name or NULL. Every value is bound.
void WriteCallRecord(const std::string& number, const std::string& answered, const SqlParam& recordName,
                     std::string_view callType);

// The indexes the list reads by (a user's records in key order, and a
// user's records by number) and the summary the count and the recent numbers
// read (call_record_summary.h). Made when missing, in an existing file too,
// so a page, the count and the recent numbers cost what the user's newest
// records and numbers cost, not the whole history.
bool EnsureCallRecordIndex(CDbSQLite& db);

// The user's number of records. Read once (from the summary, when the file
// keeps it); after that only the records written since are counted on.
int CountCallRecords(CDbSQLite& db, const std::string& user);
// At most `limit` of the user's records after the first `start`, newest
// first, as the table holds them now. A page near the one read last is
// found from it rather than by walking every newer record again.
std::vector<UserCdrRow> ReadCallRecordPage(CDbSQLite& db, const std::string& user, int start, int limit);
// Deletes every row of the user, of every call type, and the user's numbers
// with them.
bool DeleteCallRecords(CDbSQLite& db, const std::string& user);

// Forgets what the list read last and the deletes counted since, as at start.
void ForgetCallRecordListing();

// The user's distinct numbers with the key of each one's first record,
// ordered by that key, newest first, at most `limit` of them: a number first
// called long ago and called again today keeps its old place. Read from the
// summary, made first when it is missing or not this build's.
std::vector<std::string> ReadRecentNumbers(CDbSQLite& db, const std::string& user, int limit);
