#include "session/call_records.h"

#include <QDateTime>
#include <memory>

#include "session/reply_fields.h"
#include "session/session_state.h"

void WriteCallRecord(const std::string& number, const std::string& answered,
                     const SqlParam& recordName, std::string_view callType) {
  const std::string date = QDateTime::currentDateTime().toString("MM-dd HH:mm").toStdString();
  g_db.ExecuteSql(
      "INSERT INTO usercdr(callphone,username,lx,calldate,recordname,calltype) "
      "VALUES(?,?,?,?,?,?)",
      {number, g_session.loginName, answered, date, recordName, std::string(callType)});
}

bool EnsureCallRecordIndex(CDbSQLite& db) {
  return db.ExecuteSql("CREATE INDEX IF NOT EXISTS usercdr_username ON usercdr(username, id)");
}

int CountCallRecords(CDbSQLite& db, const std::string& user) {
  const std::unique_ptr<CSqlStatement> count =
      db.Prepare("SELECT COUNT(*) FROM usercdr WHERE username=?");
  count->Bind(1, user);
  int total = 0;
  while (count->NextRow()) total = LeadingNumber<int>(count->ColumnText(0));
  return total;
}

std::vector<UserCdrRow> ReadCallRecordPage(CDbSQLite& db, const std::string& user, int start,
                                           int limit) {
  // Prepare takes the database lock; the rows are read outside it.
  const std::unique_ptr<CSqlStatement> query =
      db.Prepare("SELECT * FROM usercdr WHERE username=? ORDER BY id DESC LIMIT ? OFFSET ?");
  query->Bind(1, user);
  query->Bind(2, std::to_string(limit));
  query->Bind(3, std::to_string(start));
  std::vector<UserCdrRow> records;
  while (query->NextRow()) {
    records.push_back({query->ColumnText(0), query->ColumnText(1), query->ColumnText(2),
                       query->ColumnText(3), query->ColumnText(4), query->ColumnText(5),
                       query->ColumnText(6)});
  }
  return records;
}

bool DeleteCallRecords(CDbSQLite& db, const std::string& user) {
  return db.ExecuteSql("DELETE FROM usercdr WHERE username=?", {user});
}
