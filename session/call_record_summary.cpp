#include "session/call_record_summary.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string_view>

#include "session/reply_fields.h"

namespace {

// Plain SQL that every SQLite of the last fifteen years reads: a build that
// cannot parse the schema cannot open the file at all. The numbers' key is
// the first record's key, so their index on the user holds a user's numbers
// in the order the boxes want.
constexpr std::string_view kNumbersTable =
    "CREATE TABLE usercdr_numbers(firstid INTEGER PRIMARY KEY, username text, callphone text)";
constexpr std::string_view kCountsTable = "CREATE TABLE usercdr_counts(username text PRIMARY KEY, records integer)";

// `statements` with each "ROW." naming the trigger's row, "new." or "old.".
std::string ForRow(std::string_view statements, std::string_view row) {
  std::string text(statements);
  for (std::size_t at = text.find("ROW."); at != std::string::npos; at = text.find("ROW.", at + row.size())) {
    text.replace(at, 4, row);
  }
  return text;
}

// A record has come: when no record of the user's number is older, it is
// the number's first, and the one that was first is first no more; the user
// has one record more. The records' index by user and number finds them.
constexpr std::string_view kRecordCame =
    "INSERT OR REPLACE INTO usercdr_numbers(firstid,username,callphone) SELECT ROW.id,ROW.username,ROW.callphone "
    "WHERE ROW.username IS NOT NULL AND NOT EXISTS(SELECT 1 FROM usercdr WHERE username=ROW.username AND "
    "callphone IS ROW.callphone AND id<ROW.id); "
    "DELETE FROM usercdr_numbers WHERE firstid=(SELECT MIN(id) FROM usercdr WHERE username=ROW.username AND "
    "callphone IS ROW.callphone AND id>ROW.id) AND NOT EXISTS(SELECT 1 FROM usercdr WHERE username=ROW.username "
    "AND callphone IS ROW.callphone AND id<ROW.id); "
    "INSERT OR IGNORE INTO usercdr_counts(username,records) SELECT ROW.username,0 WHERE ROW.username IS NOT NULL; "
    "UPDATE usercdr_counts SET records=records+1 WHERE username=ROW.username; ";

// A record has gone: when it was its number's first, the next one of the
// number takes its place, or the number goes with it; the user has one
// record fewer.
constexpr std::string_view kRecordWent =
    "INSERT OR REPLACE INTO usercdr_numbers(firstid,username,callphone) SELECT id,username,callphone FROM usercdr "
    "WHERE username=ROW.username AND callphone IS ROW.callphone AND EXISTS(SELECT 1 FROM usercdr_numbers WHERE "
    "firstid=ROW.id) ORDER BY id LIMIT 1; "
    "DELETE FROM usercdr_numbers WHERE firstid=ROW.id; "
    "UPDATE usercdr_counts SET records=records-1 WHERE username=ROW.username; "
    "DELETE FROM usercdr_counts WHERE username=ROW.username AND records<=0; ";

struct SchemaObject {
  std::string name;
  std::string sql;  // as SQLite keeps it in sqlite_master
};

// The index and the triggers, in the order they are made.
const std::vector<SchemaObject>& Additions() {
  static const std::vector<SchemaObject> additions = {
      {"usercdr_numbers_user", "CREATE INDEX usercdr_numbers_user ON usercdr_numbers(username)"},
      {"usercdr_summary_insert",
       "CREATE TRIGGER usercdr_summary_insert AFTER INSERT ON usercdr BEGIN " + ForRow(kRecordCame, "new.") + "END"},
      {"usercdr_summary_delete",
       "CREATE TRIGGER usercdr_summary_delete AFTER DELETE ON usercdr BEGIN " + ForRow(kRecordWent, "old.") + "END"},
      {"usercdr_summary_update",
       "CREATE TRIGGER usercdr_summary_update AFTER UPDATE OF id,username,callphone ON usercdr BEGIN " +
           ForRow(kRecordWent, "old.") + ForRow(kRecordCame, "new.") + "END"},
  };
  return additions;
}

bool IsTrigger(const SchemaObject& object) { return object.sql.rfind("CREATE TRIGGER", 0) == 0; }

}  // namespace

bool CallRecordSummaryReady(CDbSQLite& db) {
  std::map<std::string, std::string> found;
  const std::unique_ptr<CSqlStatement> schema = db.Prepare("SELECT name, sql FROM sqlite_master");
  while (schema->NextRow()) found[schema->ColumnText(0)] = schema->ColumnText(1);
  const auto same = [&found](std::string_view name, std::string_view sql) {
    const auto it = found.find(std::string(name));
    return it != found.end() && it->second == sql;
  };
  return same("usercdr_numbers", kNumbersTable) && same("usercdr_counts", kCountsTable) &&
         std::all_of(Additions().begin(), Additions().end(),
                     [&](const SchemaObject& object) { return same(object.name, object.sql); });
}

bool BuildCallRecordSummary(CDbSQLite& db) {
  CDbTransaction transaction(db);
  if (!transaction.Begun()) return false;
  for (const SchemaObject& addition : Additions()) {
    if (IsTrigger(addition) && !db.ExecuteSql("DROP TRIGGER IF EXISTS " + addition.name)) return false;
  }
  if (!db.ExecuteSql("DROP TABLE IF EXISTS usercdr_numbers") || !db.ExecuteSql("DROP TABLE IF EXISTS usercdr_counts") ||
      !db.ExecuteSql(kNumbersTable) || !db.ExecuteSql(kCountsTable) ||
      // In key order, each row goes at the end of the table rather than among
      // the others: some four times faster at 600,000 numbers.
      !db.ExecuteSql("INSERT INTO usercdr_numbers(firstid,username,callphone) SELECT MIN(id),username,callphone "
                     "FROM usercdr WHERE username IS NOT NULL GROUP BY username,callphone ORDER BY 1") ||
      !db.ExecuteSql("INSERT INTO usercdr_counts(username,records) SELECT username,COUNT(*) FROM usercdr "
                     "WHERE username IS NOT NULL GROUP BY username")) {
    return false;
  }
  for (const SchemaObject& addition : Additions()) {
    if (!db.ExecuteSql(addition.sql)) return false;
  }
  return transaction.Commit();
}

bool DeleteCallRecordSummary(CDbSQLite& db, const std::string& user) {
  return db.ExecuteSql("DELETE FROM usercdr_numbers WHERE username=?", {user}) &&
         db.ExecuteSql("DELETE FROM usercdr_counts WHERE username=?", {user});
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

std::optional<int> ReadCallRecordCount(CDbSQLite& db, const std::string& user) {
  // A user without records has no row.
  const std::unique_ptr<CSqlStatement> query =
      db.Prepare("SELECT COALESCE((SELECT records FROM usercdr_counts WHERE username=?), 0)");
  if (!query->Prepared()) return std::nullopt;
  query->Bind(1, user);
  std::optional<int> count;
  while (query->NextRow()) count = LeadingNumber<int>(query->ColumnText(0));
  return count;
}
