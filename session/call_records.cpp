#include "session/call_records.h"

#include <QDateTime>
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "session/call_record_summary.h"
#include "session/reply_fields.h"
#include "session/session_state.h"

namespace {

// Bumped by every delete this program makes; the records listed before one
// can no longer be found from where the list stood.
unsigned g_callRecordDeletes = 0;

// Which connection and how far its file is: another connection's change
// moves the data version; a connection opened anew (on another file, or on
// one made again in the same place) carries no token of ours yet.
struct FileState {
  const CDbSQLite* db = nullptr;
  std::string connection;
  std::string dataVersion;
  unsigned deletes = 0;
  bool operator==(const FileState&) const = default;
};

std::string ConnectionToken(CDbSQLite& db) {
  // In the connection's own temporary schema: nothing is written to the file.
  std::string token;
  const std::unique_ptr<CSqlStatement> known =
      db.Prepare("SELECT 1 FROM sqlite_temp_master WHERE type='table' AND name='kivola_listing'");
  bool exists = false;
  while (known->NextRow()) exists = true;
  if (exists) {
    const std::unique_ptr<CSqlStatement> read = db.Prepare("SELECT token FROM temp.kivola_listing");
    while (read->NextRow()) token = read->ColumnText(0);
    return token;
  }
  static unsigned long long connections = 0;
  token = std::to_string(++connections);
  if (!db.ExecuteSql("CREATE TEMP TABLE kivola_listing(token)") ||
      !db.ExecuteSql("INSERT INTO temp.kivola_listing VALUES(?)", {token})) {
    return {};
  }
  return token;
}

FileState CurrentFileState(CDbSQLite& db) {
  FileState state;
  state.db = &db;
  state.deletes = g_callRecordDeletes;
  state.connection = ConnectionToken(db);
  const std::unique_ptr<CSqlStatement> version = db.Prepare("PRAGMA data_version");
  while (version->NextRow()) state.dataVersion = version->ColumnText(0);
  return state;
}

// One number a query of the user's records yields.
long long UserNumber(CDbSQLite& db, std::string_view sql, const std::string& user,
                     std::optional<long long> key = std::nullopt) {
  const std::unique_ptr<CSqlStatement> query = db.Prepare(sql);
  query->Bind(1, user);
  if (key) query->Bind(2, std::to_string(*key));
  long long value = 0;
  while (query->NextRow()) value = LeadingNumber<long long>(query->ColumnText(0));
  return value;
}

// What the record list read last: the user's count and newest key then, and
// one record it showed with its place then. Records written since are all
// newer (keys only grow), so they only push the places down.
struct Listing {
  FileState file;
  std::string user;
  long long newest = 0;
  int count = 0;
  std::optional<std::pair<int, long long>> anchor;  // place, key
};

std::optional<Listing>& LastListing() {
  static std::optional<Listing> listing;
  return listing;
}

// The listing of the user brought up to the table as it is now.
Listing& CurrentListing(CDbSQLite& db, const std::string& user) {
  const FileState file = CurrentFileState(db);
  std::optional<Listing>& listing = LastListing();
  if (listing && !file.connection.empty() && listing->file == file && listing->user == user) {
    const int added = static_cast<int>(
        UserNumber(db, "SELECT COUNT(*) FROM usercdr WHERE username=? AND id>?", user, listing->newest));
    if (added > 0) {
      listing->count += added;
      if (listing->anchor) listing->anchor->first += added;
      listing->newest = UserNumber(db, "SELECT MAX(id) FROM usercdr WHERE username=?", user);
    }
    return *listing;
  }
  // The summary keeps the count; counting the records costs the history.
  std::optional<int> count;
  if (CallRecordSummaryReady(db)) count = ReadCallRecordCount(db, user);
  if (!count) count = static_cast<int>(UserNumber(db, "SELECT COUNT(*) FROM usercdr WHERE username=?", user));
  listing =
      Listing{file, user, UserNumber(db, "SELECT MAX(id) FROM usercdr WHERE username=?", user), *count, std::nullopt};
  return *listing;
}

std::vector<UserCdrRow> ReadRows(CDbSQLite& db, std::string_view sql, const std::string& user,
                                 const std::vector<std::string>& values) {
  // Prepare takes the database lock; the rows are read outside it.
  const std::unique_ptr<CSqlStatement> query = db.Prepare(sql);
  query->Bind(1, user);
  for (std::size_t i = 0; i < values.size(); ++i) query->Bind(static_cast<int>(i) + 2, values[i]);
  std::vector<UserCdrRow> records;
  while (query->NextRow()) {
    records.push_back({query->ColumnText(0), query->ColumnText(1), query->ColumnText(2), query->ColumnText(3),
                       query->ColumnText(4), query->ColumnText(5), query->ColumnText(6)});
  }
  return records;
}

// The page from the anchor at `place` with key `key`: records at it and
// after are read downwards from it, records before it upwards.
std::optional<std::vector<UserCdrRow>> PageFromAnchor(CDbSQLite& db, const std::string& user, int start, int limit,
                                                      int place, long long key) {
  const std::string anchor = std::to_string(key);
  if (start >= place) {
    return ReadRows(db, "SELECT * FROM usercdr WHERE username=? AND id<=? ORDER BY id DESC LIMIT ? OFFSET ?", user,
                    {anchor, std::to_string(limit), std::to_string(start - place)});
  }
  const int before = place - start;
  std::vector<UserCdrRow> records =
      ReadRows(db, "SELECT * FROM usercdr WHERE username=? AND id>? ORDER BY id ASC LIMIT ?", user,
               {anchor, std::to_string(before)});
  if (static_cast<int>(records.size()) != before) return std::nullopt;  // not the table the anchor saw
  std::reverse(records.begin(), records.end());
  if (static_cast<int>(records.size()) > limit) records.resize(static_cast<std::size_t>(limit));
  if (const int rest = limit - static_cast<int>(records.size()); rest > 0) {
    std::vector<UserCdrRow> after =
        ReadRows(db, "SELECT * FROM usercdr WHERE username=? AND id<=? ORDER BY id DESC LIMIT ?", user,
                 {anchor, std::to_string(rest)});
    records.insert(records.end(), after.begin(), after.end());
  }
  return records;
}

std::vector<std::string> ReadRecentNumbersInOnePass(CDbSQLite& db, const std::string& user, int limit) {
  const std::unique_ptr<CSqlStatement> query = db.Prepare(
      "SELECT callphone, MIN(id) AS firstid FROM usercdr WHERE username=? "
      "GROUP BY callphone ORDER BY firstid DESC LIMIT ?");
  query->Bind(1, user);
  query->Bind(2, std::to_string(limit));
  std::vector<std::string> numbers;
  while (query->NextRow()) numbers.push_back(query->ColumnText(0));
  return numbers;
}

}  // namespace

void WriteCallRecord(const std::string& number, const std::string& answered, const SqlParam& recordName,
                     std::string_view callType) {
  const std::string date = QDateTime::currentDateTime().toString("MM-dd HH:mm").toStdString();
  g_db.ExecuteSql(
      "INSERT INTO usercdr(callphone,username,lx,calldate,recordname,calltype) "
      "VALUES(?,?,?,?,?,?)",
      {number, g_session.loginName, answered, date, recordName, std::string(callType)});
}

bool EnsureCallRecordIndex(CDbSQLite& db) {
  // A number's records in key order come with the second: an index holds the
  // row's key after its columns. The summary is made from it.
  return db.ExecuteSql("CREATE INDEX IF NOT EXISTS usercdr_username ON usercdr(username, id)") &&
         db.ExecuteSql("CREATE INDEX IF NOT EXISTS usercdr_number ON usercdr(username, callphone)") &&
         (CallRecordSummaryReady(db) || BuildCallRecordSummary(db));
}

int CountCallRecords(CDbSQLite& db, const std::string& user) {
  if (!db.IsOpen()) return static_cast<int>(UserNumber(db, "SELECT COUNT(*) FROM usercdr WHERE username=?", user));
  return CurrentListing(db, user).count;
}

std::vector<UserCdrRow> ReadCallRecordPage(CDbSQLite& db, const std::string& user, int start, int limit) {
  Listing* listing = db.IsOpen() ? &CurrentListing(db, user) : nullptr;
  std::optional<std::vector<UserCdrRow>> records;
  if (listing && listing->anchor) {
    records = PageFromAnchor(db, user, start, limit, listing->anchor->first, listing->anchor->second);
  }
  if (!records) {
    records = ReadRows(db, "SELECT * FROM usercdr WHERE username=? ORDER BY id DESC LIMIT ? OFFSET ?", user,
                       {std::to_string(limit), std::to_string(start)});
  }
  if (listing && !records->empty()) listing->anchor = {{start, LeadingNumber<long long>(records->front().id)}};
  return *records;
}

bool DeleteCallRecords(CDbSQLite& db, const std::string& user) {
  ++g_callRecordDeletes;
  CDbTransaction transaction(db);
  if (!transaction.Begun()) return false;
  // The user's numbers and count go first, so the records' triggers find
  // nothing to move.
  if (CallRecordSummaryReady(db) && !DeleteCallRecordSummary(db, user)) return false;
  return db.ExecuteSql("DELETE FROM usercdr WHERE username=?", {user}) && transaction.Commit();
}

void ForgetCallRecordListing() {
  // The connection tokens keep counting: a connection still open may hold
  // one, and a token given twice would let a listing pass for another's.
  LastListing().reset();
  g_callRecordDeletes = 0;
}

std::vector<std::string> ReadRecentNumbers(CDbSQLite& db, const std::string& user, int limit) {
  if (limit <= 0) return {};
  // Without the summary (a file that cannot take it) one pass over the
  // user's records gives the same answer.
  if (db.IsOpen() && (CallRecordSummaryReady(db) || EnsureCallRecordIndex(db))) {
    return ReadCallRecordNumbers(db, user, limit);
  }
  return ReadRecentNumbersInOnePass(db, user, limit);
}
