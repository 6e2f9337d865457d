#include "session/call_record_numbers.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string_view>

namespace {

// Plain SQL that every SQLite of the last fifteen years reads: a build that
// cannot parse the schema cannot open the file at all. The key of the
// table is the first record's key, so the index on the user holds a user's
// numbers in the order the boxes want.
constexpr std::string_view kTable =
    "CREATE TABLE usercdr_numbers(firstid INTEGER PRIMARY KEY, username text, callphone text)";

// A record `row` ("new" or "old") has come: its number is the user's from it
// on, or from it when it is older than the first one known.
std::string RecordCame(std::string_view row) {
  const std::string r(row);
  return "INSERT OR REPLACE INTO usercdr_numbers(firstid,username,callphone) SELECT " + r + ".id," + r + ".username," +
         r + ".callphone WHERE " + r +
         ".username IS NOT NULL AND NOT EXISTS(SELECT 1 FROM usercdr_numbers WHERE username=" + r +
         ".username AND callphone IS " + r + ".callphone); UPDATE OR REPLACE usercdr_numbers SET firstid=" + r +
         ".id WHERE username=" + r + ".username AND callphone IS " + r + ".callphone AND firstid>" + r + ".id; ";
}

// A record `row` has gone: when it was its number's first, the next one of
// the number takes its place, or the number goes with it.
std::string RecordWent(std::string_view row) {
  const std::string r(row);
  return "INSERT OR REPLACE INTO usercdr_numbers(firstid,username,callphone) SELECT id,username,callphone "
         "FROM usercdr WHERE username=" +
         r + ".username AND callphone IS " + r +
         ".callphone AND EXISTS(SELECT 1 FROM usercdr_numbers WHERE firstid=" + r +
         ".id) ORDER BY id LIMIT 1; DELETE FROM usercdr_numbers WHERE firstid=" + r + ".id; ";
}

struct SchemaObject {
  std::string name;
  std::string sql;  // as SQLite keeps it in sqlite_master
};

// The indexes and the triggers, in the order they are made.
const std::vector<SchemaObject>& Additions() {
  static const std::vector<SchemaObject> additions = {
      {"usercdr_numbers_user", "CREATE INDEX usercdr_numbers_user ON usercdr_numbers(username)"},
      {"usercdr_numbers_phone", "CREATE INDEX usercdr_numbers_phone ON usercdr_numbers(username, callphone)"},
      {"usercdr_numbers_insert",
       "CREATE TRIGGER usercdr_numbers_insert AFTER INSERT ON usercdr BEGIN " + RecordCame("new") + "END"},
      {"usercdr_numbers_delete",
       "CREATE TRIGGER usercdr_numbers_delete AFTER DELETE ON usercdr BEGIN " + RecordWent("old") + "END"},
      {"usercdr_numbers_update",
       "CREATE TRIGGER usercdr_numbers_update AFTER UPDATE OF id,username,callphone ON "
       "usercdr BEGIN " +
           RecordWent("old") + RecordCame("new") + "END"},
  };
  return additions;
}

}  // namespace

bool CallRecordNumbersReady(CDbSQLite& db) {
  std::map<std::string, std::string> found;
  const std::unique_ptr<CSqlStatement> schema = db.Prepare("SELECT name, sql FROM sqlite_master");
  while (schema->NextRow()) found[schema->ColumnText(0)] = schema->ColumnText(1);
  const auto same = [&found](std::string_view name, std::string_view sql) {
    const auto it = found.find(std::string(name));
    return it != found.end() && it->second == sql;
  };
  return same("usercdr_numbers", kTable) &&
         std::all_of(Additions().begin(), Additions().end(), [&](const auto& o) { return same(o.name, o.sql); });
}

bool BuildCallRecordNumbers(CDbSQLite& db) {
  CDbTransaction transaction(db);
  if (!transaction.Begun()) return false;
  for (const SchemaObject& addition : Additions()) {
    if (addition.sql.rfind("CREATE TRIGGER", 0) == 0 && !db.ExecuteSql("DROP TRIGGER IF EXISTS " + addition.name)) {
      return false;
    }
  }
  if (!db.ExecuteSql("DROP TABLE IF EXISTS usercdr_numbers") || !db.ExecuteSql(kTable) ||
      !db.ExecuteSql("INSERT INTO usercdr_numbers(firstid,username,callphone) SELECT MIN(id),username,callphone "
                     "FROM usercdr WHERE username IS NOT NULL GROUP BY username,callphone")) {
    return false;
  }
  for (const SchemaObject& addition : Additions()) {
    if (!db.ExecuteSql(addition.sql)) return false;
  }
  return transaction.Commit();
}

bool DeleteCallRecordNumbers(CDbSQLite& db, const std::string& user) {
  return db.ExecuteSql("DELETE FROM usercdr_numbers WHERE username=?", {user});
}

std::vector<std::string> ReadCallRecordNumbers(CDbSQLite& db, const std::string& user, int limit) {
  const std::unique_ptr<CSqlStatement> query =
      db.Prepare("SELECT callphone FROM usercdr_numbers WHERE username=? ORDER BY firstid DESC LIMIT ?");
  query->Bind(1, user);
  query->Bind(2, std::to_string(limit));
  std::vector<std::string> numbers;
  while (query->NextRow()) numbers.push_back(query->ColumnText(0));
  return numbers;
}
