// The call-record list's reads of "usercdr" in "db.s3db": the user's
// records, newest first, a page at a time.
#pragma once

#include <string>
#include <vector>

class CDbSQLite;

struct UserCdrRow {
  std::string id;
  std::string callphone;
  std::string username;
  std::string lx;          // "1" answered, "0" not
  std::string calldate;
  std::string recordname;  // "(null)" when the call was not recorded
  std::string calltype;    // "soft", "callback" or "meetme"
};

// The index the list reads by: a user's records in key order. Made when
// missing, in an existing file too, so a page and the count cost what the
// user's own records cost, not the whole table.
bool EnsureCallRecordIndex(CDbSQLite& db);

int CountCallRecords(CDbSQLite& db, const std::string& user);
// At most `limit` of the user's records after the first `start`, newest first.
std::vector<UserCdrRow> ReadCallRecordPage(CDbSQLite& db, const std::string& user, int start,
                                           int limit);
bool DeleteCallRecords(CDbSQLite& db, const std::string& user);
