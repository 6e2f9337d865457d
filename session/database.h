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
  // connection. A missing or empty file is created with the program's
  // schema, under a temporary name that becomes `name` only once the schema
  // is complete; an existing one is opened as it is. Callers need not examine
  // the result: a connection that did not open makes every statement fail.
  bool Open(const std::string& name);
  void Close();
  bool IsOpen() const { return m_db != nullptr; }
  bool InTransaction() const;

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

// One transaction on a connection: its changes are kept all together or not
// at all, also when the process is killed in between. It holds g_dbMutex
// from start to end, so no other thread's change lands inside it. Commit()
// keeps the changes; a transaction that goes without it (a failed step, an
// early return) rolls them back. Transactions nest: an inner one that is not
// committed undoes only its own changes, and a committed one is kept only
// when the outer one is.
//
//   CDbTransaction transaction(g_db);
//   if (!transaction.Begun()) return;
//   if (g_db.ExecuteSql(...) && g_db.ExecuteSql(...)) transaction.Commit();
class CDbTransaction {
 public:
  explicit CDbTransaction(CDbSQLite& db);
  ~CDbTransaction();
  CDbTransaction(const CDbTransaction&) = delete;
  CDbTransaction& operator=(const CDbTransaction&) = delete;

  // False when it could not begin (its box was shown); run nothing then.
  bool Begun() const { return state_ == State::Open; }
  // True when the changes are kept; on a failure they are rolled back.
  bool Commit();

 private:
  void RollBack();

  enum class State { Failed, Open, Ended };
  CDbSQLite& db_;
  std::unique_lock<std::recursive_mutex> lock_;
  State state_ = State::Failed;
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
