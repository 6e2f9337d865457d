// A thin wrapper over SQLite: one connection (CDbSQLite) and one prepared
// statement (CSqlStatement). Every value a statement carries is bound, never
// pasted into its text. A failed step is reported (DatabaseReporter) and the
// operation goes on as if the statement had done nothing. A file that cannot
// serve as a database at all is reported once instead, and the statements on
// it fail without reports of their own.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class CDbSQLite;

// A bound value; std::nullopt binds NULL.
using SqlParam = std::optional<std::string>;

// Stands in "userlogin".userpass when the password is not saved.
inline constexpr std::string_view kUnsavedUserPass = "*";

// What a NULL column reads as.
inline constexpr std::string_view kNullText = "(null)";

// The step of a statement that failed.
enum class DatabaseStep { Execute, NextRow };
// Its name as the program has always shown it: "CSqlStatement::Execute".
const char* DatabaseStepName(DatabaseStep step);

// Hears of the database's failures. The top floor installs one that tells the
// user; with none, they are written to standard error.
class DatabaseReporter {
 public:
  virtual ~DatabaseReporter() = default;
  // A step failed with `result`, SQLite's legacy name for it ("SQLITE_BUSY",
  // "SQLITE_MISUSE", "SQLITE_ERROR"), on the thread that stepped.
  virtual void StepFailed(DatabaseStep step, std::string_view result) = 0;
  // A database file cannot serve at all: no database, damaged, or it cannot
  // be opened or made (a folder in its place). Once per opening of the file,
  // named as it was opened, from the thread that found it, which may hold
  // g_dbMutex: it must not wait.
  virtual void FileUnusable(const std::string& fileName) = 0;
};

// Installs `reporter` (null for none); returns the one it replaced.
DatabaseReporter* SetDatabaseReporter(DatabaseReporter* reporter);

class CSqlStatement {
 public:
  // `connection`, when given, is the one `db` belongs to: it decides whether
  // a failure is the file's, reported once, rather than this statement's.
  CSqlStatement(sqlite3* db, std::string_view sql, CDbSQLite* connection = nullptr);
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
  // True when the failure `result` is the file's, which the connection has
  // reported in place of this statement's own report.
  bool FileFailed(int result) const;

  struct Finalizer {
    void operator()(sqlite3_stmt* stmt) const;
  };
  // Null when the prepare failed.
  std::unique_ptr<sqlite3_stmt, Finalizer> m_stmt;
  // What the prepare gave: SQLite's result code.
  int m_prepareResult = 0;
  CDbSQLite* m_connection = nullptr;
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
  // A file that is no database, is damaged or cannot be opened or made is
  // reported (DatabaseReporter) and left as it is.
  bool Open(const std::string& name);
  void Close();
  bool IsOpen() const { return m_db != nullptr; }
  bool InTransaction() const;
  // The file was found unusable since it was opened (at the opening or by a
  // later statement): the connection is given up, every statement fails
  // quietly.
  bool Unusable() const { return m_unusable; }
  // Whether a statement's failure `result` is the file's: true once the file
  // is known unusable, or when `result` shows it so (which reports it).
  bool FileFailed(int result);

  // Prepares under g_dbMutex. Always returns a statement; one whose prepare
  // failed reports misuse when stepped.
  std::unique_ptr<CSqlStatement> Prepare(std::string_view sql);

  // A complete change under g_dbMutex: prepare, bind, step, finalise.
  bool ExecuteSql(std::string_view sql);
  bool ExecuteSql(std::string_view sql, const std::vector<SqlParam>& params);

  std::string m_fileName;

 private:
  bool OpenFile(const std::string& name);
  // Gives the connection up, reporting the file the first time.
  void MarkUnusable();

  struct Closer {
    void operator()(sqlite3* db) const;
  };
  std::unique_ptr<sqlite3, Closer> m_db;
  std::atomic<bool> m_unusable{false};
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
