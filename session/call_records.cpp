#include "session/call_records.h"

#include <QDateTime>

#include "session/session_state.h"

void WriteCallRecord(const std::string& number, const std::string& answered,
                     const SqlParam& recordName, std::string_view callType) {
  const std::string date = QDateTime::currentDateTime().toString("MM-dd HH:mm").toStdString();
  g_db.ExecuteSql(
      "INSERT INTO usercdr(callphone,username,lx,calldate,recordname,calltype) "
      "VALUES(?,?,?,?,?,?)",
      {number, g_session.loginName, answered, date, recordName, std::string(callType)});
}

void DeleteCallRecordsOfUser() {
  g_db.ExecuteSql("DELETE FROM usercdr WHERE username=?", {g_session.loginName});
}
