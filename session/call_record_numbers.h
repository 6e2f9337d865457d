// "usercdr_numbers" in "db.s3db": each number a user has called, with the key
// of the user's first record of it, so the recent numbers cost what the box
// shows, not the history. Triggers stored in the file keep it in step with
// every change to "usercdr" in the same statement, whichever program makes
// the change (an older build of this one too, which knows nothing of it).
// "usercdr" stays the truth: the table is made anew from it whenever it is
// missing or not as this build makes it.
#pragma once

#include <string>
#include <vector>

#include "session/database.h"

// The table, its indexes and its triggers are in the file, as this build
// makes them.
bool CallRecordNumbersReady(CDbSQLite& db);

// Makes the table anew from "usercdr" as it is now, with its indexes and
// triggers, in one transaction: all of it or nothing.
bool BuildCallRecordNumbers(CDbSQLite& db);

// Removes the user's numbers, ahead of removing all the user's records in
// the same transaction: the triggers then find nothing to move on.
bool DeleteCallRecordNumbers(CDbSQLite& db, const std::string& user);

// At most `limit` of the user's numbers, the latest first call first.
std::vector<std::string> ReadCallRecordNumbers(CDbSQLite& db, const std::string& user, int limit);
