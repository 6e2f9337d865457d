#include "session/database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "session/schema.h"

// The lock first: it outlives the connections at exit.
std::recursive_mutex g_dbMutex;
CDbSQLite g_db;
CDbSQLite g_memDb;

namespace {

// The program was written against SQLite's legacy step results: busy, misuse,
// or a plain error for everything else. Extended codes are folded onto those.
const char* LegacyStepName(int result) {
  switch (result & 0xff) {
    case SQLITE_BUSY:
      return "SQLITE_BUSY";
    case SQLITE_MISUSE:
      return "SQLITE_MISUSE";
    default:
      return "SQLITE_ERROR";
  }
}

bool IsMemoryName(const std::string& name) { return name == ":memory:" || name.empty(); }

// Results that speak of the file rather than of a statement: it holds no
// database, it is damaged, or it cannot be opened.
bool IsFileFailure(int result) {
  switch (result & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_CANTOPEN:
      return true;
    default:
      return false;
  }
}

std::atomic<DatabaseReporter*>& Reporter() {
  static std::atomic<DatabaseReporter*> reporter{nullptr};
  return reporter;
}

// Without a reporter (a program or test without windows) a failure is not
// lost: it goes where a developer at a terminal sees it.
void ReportStepFailed(DatabaseStep step, const char* result) {
  if (DatabaseReporter* reporter = Reporter().load()) {
    reporter->StepFailed(step, result);
  } else {
    std::fprintf(stderr, "kivola: %s failed: %s\n", DatabaseStepName(step), result);
  }
}

void ReportFileUnusable(const std::string& fileName) {
  if (DatabaseReporter* reporter = Reporter().load()) {
    reporter->FileUnusable(fileName);
  } else {
    std::fprintf(stderr, "kivola: the database %s cannot be used\n", fileName.c_str());
  }
}

// Reading the schema is where a damaged file or one that is no database
// shows itself; it reads and changes nothing else. Another program's lock
// (busy) is no fault of the file's.
bool SchemaUnreadable(sqlite3* db) {
  return IsFileFailure(
      sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr));
}

// A savepoint, so that transactions nest; the outermost one's release commits.
constexpr std::string_view kBeginTransaction = "SAVEPOINT kivola";
constexpr std::string_view kCommitTransaction = "RELEASE kivola";
constexpr std::string_view kRollBackTransaction = "ROLLBACK TO kivola";

// A file a killed first start may have left: it holds nothing.
bool NeedsCreating(const std::string& name) {
  std::error_code error;
  const auto status = std::filesystem::status(name, error);
  if (status.type() == std::filesystem::file_type::not_found) return true;
  if (error || status.type() != std::filesystem::file_type::regular) return false;
  const auto size = std::filesystem::file_size(name, error);
  return !error && size == 0;
}

// The file and what SQLite keeps beside it.
void RemoveWithCompanions(const std::string& name) {
  std::error_code error;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    std::filesystem::remove(name + suffix, error);
  }
}

// Makes the new file under a temporary name and renames it into place once
// the schema is written: a start killed in between leaves no file that looks
// like a database, so the next start makes it again.
bool CreateDatabaseFile(const std::string& name) {
  const std::string temporary = name + ".new";
  // A stale one (and its journal, which SQLite would roll back into the new
  // file) is left from a killed start.
  RemoveWithCompanions(temporary);
  sqlite3* db = nullptr;
  const int opened = sqlite3_open_v2(temporary.c_str(), &db,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  const std::string script = "BEGIN;\n" + std::string(kDatabaseSchema) + "\nCOMMIT;";
  const bool written = opened == SQLITE_OK &&
                       sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  const bool closed = sqlite3_close(db) == SQLITE_OK;
  std::error_code error;
  if (written && closed) std::filesystem::rename(temporary, name, error);
  if (!written || !closed || error) {
    RemoveWithCompanions(temporary);
    return false;
  }
  // The rename itself survives a power cut only once the folder is synced.
  const std::filesystem::path folder = std::filesystem::absolute(name, error).parent_path();
  if (const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY); fd >= 0) {
    fsync(fd);
    close(fd);
  }
  return true;
}

}  // namespace

const char* DatabaseStepName(DatabaseStep step) {
  return step == DatabaseStep::Execute ? "CSqlStatement::Execute" : "CSqlStatement::NextRow";
}

DatabaseReporter* SetDatabaseReporter(DatabaseReporter* reporter) {
  return Reporter().exchange(reporter);
}

void CSqlStatement::Finalizer::operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }

CSqlStatement::CSqlStatement(sqlite3* db, std::string_view sql, CDbSQLite* connection)
    : m_connection(connection) {
  if (db == nullptr) {
    m_prepareResult = SQLITE_MISUSE;
    return;
  }
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  m_prepareResult = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
  if (m_prepareResult == SQLITE_OK) {
    m_stmt.reset(stmt);
  } else {
    sqlite3_finalize(stmt);
  }
}

bool CSqlStatement::FileFailed(int result) const {
  return m_connection != nullptr && m_connection->FileFailed(result);
}

CSqlStatement::~CSqlStatement() = default;

bool CSqlStatement::Bind(int index, std::string_view text) {
  if (!m_stmt) return false;
  return sqlite3_bind_text(m_stmt.get(), index, text.data(), static_cast<int>(text.size()),
                           SQLITE_TRANSIENT) == SQLITE_OK;
}

bool CSqlStatement::Bind(int index, std::nullptr_t) {
  if (!m_stmt) return false;
  return sqlite3_bind_null(m_stmt.get(), index) == SQLITE_OK;
}

bool CSqlStatement::Execute() {
  if (!m_stmt) {
    if (FileFailed(m_prepareResult)) return false;
    ReportStepFailed(DatabaseStep::Execute, "SQLITE_MISUSE");
    return false;
  }
  const int result = sqlite3_step(m_stmt.get());
  sqlite3_reset(m_stmt.get());
  if (result == SQLITE_DONE) return true;
  if (result == SQLITE_ROW || FileFailed(result)) return false;
  ReportStepFailed(DatabaseStep::Execute, LegacyStepName(result));
  return false;
}

bool CSqlStatement::NextRow() {
  if (!m_stmt) {
    if (FileFailed(m_prepareResult)) return false;
    ReportStepFailed(DatabaseStep::NextRow, "SQLITE_MISUSE");
    return false;
  }
  const int result = sqlite3_step(m_stmt.get());
  if (result == SQLITE_ROW) return true;
  sqlite3_reset(m_stmt.get());
  if (result == SQLITE_DONE || FileFailed(result)) return false;
  ReportStepFailed(DatabaseStep::NextRow, LegacyStepName(result));
  return false;
}

std::string CSqlStatement::ColumnText(int index) {
  const unsigned char* text = m_stmt ? sqlite3_column_text(m_stmt.get(), index) : nullptr;
  if (text == nullptr) {
    m_value = kNullText;
  } else {
    // Text may hold NUL bytes; take the length SQLite reports.
    m_value.assign(reinterpret_cast<const char*>(text),
                   static_cast<std::size_t>(sqlite3_column_bytes(m_stmt.get(), index)));
  }
  return m_value;
}

void CDbSQLite::Closer::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

bool CDbSQLite::Open(const std::string& name) {
  std::lock_guard lock(g_dbMutex);
  Close();
  m_fileName = name;
  m_unusable = false;
  if (OpenFile(name)) return true;
  // The file stays as it is, for the user to look at or put back.
  if (!IsMemoryName(name)) MarkUnusable();
  return false;
}

bool CDbSQLite::OpenFile(const std::string& name) {
  // This platform has no installer that ships the file, so the first start
  // makes it; an existing file is never altered.
  if (!IsMemoryName(name) && NeedsCreating(name) && !CreateDatabaseFile(name)) return false;
  // Serialized mode: rows are stepped outside g_dbMutex while other threads
  // prepare and change on the same connection.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
  if (IsMemoryName(name)) flags |= SQLITE_OPEN_CREATE;

  sqlite3* db = nullptr;
  const int opened = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  std::unique_ptr<sqlite3, Closer> connection(db);
  if (opened != SQLITE_OK) return false;
  if (!IsMemoryName(name) && SchemaUnreadable(connection.get())) return false;
  m_db = std::move(connection);
  return true;
}

bool CDbSQLite::FileFailed(int result) {
  if (m_unusable) return true;
  if (!IsFileFailure(result)) return false;
  MarkUnusable();
  return true;
}

void CDbSQLite::MarkUnusable() {
  if (m_unusable.exchange(true)) return;
  Close();
  ReportFileUnusable(m_fileName);
}

bool CDbSQLite::InTransaction() const {
  return m_db && sqlite3_get_autocommit(m_db.get()) == 0;
}

void CDbSQLite::Close() {
  std::lock_guard lock(g_dbMutex);
  m_db.reset();
}

std::unique_ptr<CSqlStatement> CDbSQLite::Prepare(std::string_view sql) {
  std::lock_guard lock(g_dbMutex);
  return std::make_unique<CSqlStatement>(m_db.get(), sql, this);
}

bool CDbSQLite::ExecuteSql(std::string_view sql) { return ExecuteSql(sql, {}); }

bool CDbSQLite::ExecuteSql(std::string_view sql, const std::vector<SqlParam>& params) {
  std::lock_guard lock(g_dbMutex);
  const std::unique_ptr<CSqlStatement> statement = Prepare(sql);
  if (statement->Prepared()) {
    for (std::size_t i = 0; i < params.size(); ++i) {
      const int index = static_cast<int>(i) + 1;
      const bool bound =
          params[i] ? statement->Bind(index, *params[i]) : statement->Bind(index, nullptr);
      // A value that cannot be bound is a fault of the caller's statement;
      // running it with that value missing could store the wrong row.
      if (!bound) return false;
    }
  }
  return statement->Execute();
}

CDbTransaction::CDbTransaction(CDbSQLite& db) : db_(db), lock_(g_dbMutex) {
  if (db_.ExecuteSql(kBeginTransaction)) state_ = State::Open;
}

CDbTransaction::~CDbTransaction() {
  if (state_ == State::Open) RollBack();
}

bool CDbTransaction::Commit() {
  if (state_ != State::Open) return false;
  if (!db_.ExecuteSql(kCommitTransaction)) {
    // A commit that failed leaves the transaction open: nothing of it is kept.
    RollBack();
    return false;
  }
  state_ = State::Ended;
  return true;
}

void CDbTransaction::RollBack() {
  state_ = State::Ended;
  // A failure SQLite answers by rolling back the whole transaction itself
  // (a full disk, an I/O error) leaves nothing to undo here.
  if (!db_.InTransaction()) return;
  // Rolling back keeps the savepoint; releasing it then ends it empty.
  db_.ExecuteSql(kRollBackTransaction);
  db_.ExecuteSql(kCommitTransaction);
}

bool CreateAddressTable() { return g_memDb.ExecuteSql(kAddressTableSql); }
