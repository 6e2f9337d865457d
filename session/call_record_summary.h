// What "db.s3db" keeps beside "usercdr" so a login costs what the user's
// numbers cost, not the history: "usercdr_numbers", each number a user has
// called with the key of the user's first record of it, and
// "usercdr_counts", each user's number of records. Triggers stored in the
// file keep both in step with every change to "usercdr", in the same
// statement, whichever program makes it (an older build of this one too,
// which knows nothing of them). "usercdr" stays the truth: both are made
// anew from it whenever they are missing or not as this build makes them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "session/database.h"

// The tables, their indexes and the triggers are in the file, as this build
// makes them.
bool CallRecordSummaryReady(CDbSQLite& db);

// Makes them anew from "usercdr" as it is now, in one transaction: all of it
// or nothing.
bool BuildCallRecordSummary(CDbSQLite& db);

// Removes the user's numbers and count, ahead of removing all the user's
// records in the same transaction: the triggers then find nothing to move.
bool DeleteCallRecordSummary(CDbSQLite& db, const std::string& user);

// At most `limit` of the user's numbers, the latest first call first.
std::vector<std::string> ReadCallRecordNumbers(CDbSQLite& db, const std::string& user, int limit);

// The user's number of records; none when it could not be read.
std::optional<int> ReadCallRecordCount(CDbSQLite& db, const std::string& user);
