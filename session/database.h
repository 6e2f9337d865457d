// A thin wrapper over SQLite: one connection (CDbSQLite) and one prepared
// statement (CSqlStatement). Every value a statement carries is bound, never
// pasted into its text. Failures of a step show a box and the operation goes
// on as if the statement had done nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A bound value; std::nullopt binds NULL.
using SqlParam = std::optional<std::string>;

// Stands in "userlogin".userpass when the password is not saved.
inline constexpr std::string_view kUnsavedUserPass = "*";

// What a NULL column reads as.
inline constexpr std::string_view kNullText = "(null)";

class CSqlStatement {
 public:
  CSqlStatement(sqlite3* db, std::string_view sql);
  virtual ~CSqlStatement();
  CSqlStatement(const CSqlStatement&) = delete;
  CSqlStatement& operator=(const CSqlStatement&) = delete;

  // Parameters count from 1, as in the SQL text's "?" order.
  bool Bind(int index, std::string_view text);
  bool Bind(int index, std::nullptr_t);

  // One step of a change: true when it completed.
  bool Execute();
  // One step of a query: true for a row; false at the end (the statement is
  // reset and may be stepped again) or on a failure.
  bool NextRow();
  // The column of the current row as text, "(null)" for NULL; also kept in
  // m_value.
  std::string ColumnText(int index);

  bool Prepared() const { return m_stmt != nullptr; }

  std::string m_value;

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* stmt) const;
  };
  // Null when the prepare failed.
  std::unique_ptr<sqlite3_stmt, Finalizer> m_stmt;
};

class CDbSQLite {
 public:
  CDbSQLite() = default;
  virtual ~CDbSQLite() = default;
  CDbSQLite(const CDbSQLite&) = delete;
  CDbSQLite& operator=(const CDbSQLite&) = delete;

  // Opens `name` (":memory:" for an in-memory database), closing an earlier
  // connection. A missing file is created with the program's schema; an
  // existing one is opened as it is. Callers need not examine the result: a
  // connection that did not open makes every statement fail.
  bool Open(const std::string& name);
  void Close();
  bool IsOpen() const { return m_db != nullptr; }

  // Prepares under g_dbMutex. Always returns a statement; one whose prepare
  // failed reports misuse when stepped.
  std::unique_ptr<CSqlStatement> Prepare(std::string_view sql);

  // A complete change under g_dbMutex: prepare, bind, step, finalise.
  bool ExecuteSql(std::string_view sql);
  bool ExecuteSql(std::string_view sql, const std::vector<SqlParam>& params);

  std::string m_fileName;

 private:
  struct Closer {
    void operator()(sqlite3* db) const;
  };
  std::unique_ptr<sqlite3, Closer> m_db;
};

// The database file "db.s3db", the in-memory address book, and the one lock
// around every prepare and every complete change in both.
extern CDbSQLite g_db;
extern CDbSQLite g_memDb;
extern std::recursive_mutex g_dbMutex;

// The statement that makes the in-memory "address" table.
inline constexpr std::string_view kAddressTableSql =
    "CREATE TABLE address(id INTEGER  NOT NULL PRIMARY KEY AUTOINCREMENT, name varchar(30),"
    "phone varchar(30),username varchar(30))";

// Creates "address" on g_memDb.
bool CreateAddressTable();

// One transaction on a connection, holding g_dbMutex from begin to end so
// that no other thread's statement sees it half done. Rolled back when it
// goes out of scope without Commit().
class SqlTransaction {
 public:
  explicit SqlTransaction(CDbSQLite& db);
  ~SqlTransaction();
  SqlTransaction(const SqlTransaction&) = delete;
  SqlTransaction& operator=(const SqlTransaction&) = delete;

  // False when the transaction could not begin.
  bool Active() const { return active_; }
  bool Commit();

 private:
  std::unique_lock<std::recursive_mutex> lock_;
  CDbSQLite& db_;
  bool active_ = false;
};
