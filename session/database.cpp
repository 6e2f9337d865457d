#include "session/database.h"

#include <sqlite3.h>

#include <QString>
#include <filesystem>
#include <system_error>

#include "platform/message_box.h"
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

}  // namespace

void CSqlStatement::Finalizer::operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }

CSqlStatement::CSqlStatement(sqlite3* db, std::string_view sql) {
  if (db == nullptr) return;
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, &tail) == SQLITE_OK) {
    m_stmt.reset(stmt);
  } else {
    sqlite3_finalize(stmt);
  }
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
    platform::MessageBox(QStringLiteral("SQLITE_MISUSE"), QStringLiteral("CSqlStatement::Execute"));
    return false;
  }
  const int result = sqlite3_step(m_stmt.get());
  sqlite3_reset(m_stmt.get());
  if (result == SQLITE_DONE) return true;
  if (result == SQLITE_ROW) return false;
  platform::MessageBox(QString::fromLatin1(LegacyStepName(result)),
                       QStringLiteral("CSqlStatement::Execute"));
  return false;
}

bool CSqlStatement::NextRow() {
  if (!m_stmt) {
    platform::MessageBox(QStringLiteral("CSqlStatement::NextRow SQLITE_MISUSE"));
    return false;
  }
  const int result = sqlite3_step(m_stmt.get());
  if (result == SQLITE_ROW) return true;
  sqlite3_reset(m_stmt.get());
  if (result == SQLITE_DONE) return false;
  platform::MessageBox(QStringLiteral("CSqlStatement::NextRow ") +
                       QString::fromLatin1(LegacyStepName(result)));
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

  std::error_code error;
  const bool isNewFile = !IsMemoryName(name) && !std::filesystem::exists(name, error) && !error;
  // Serialized mode: rows are stepped outside g_dbMutex while other threads
  // prepare and change on the same connection.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
  if (isNewFile || IsMemoryName(name)) flags |= SQLITE_OPEN_CREATE;

  sqlite3* db = nullptr;
  const int opened = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  std::unique_ptr<sqlite3, Closer> connection(db);
  if (opened != SQLITE_OK) return false;

  if (isNewFile) {
    // This platform has no installer that ships the file, so the first start
    // makes it. All or nothing: a half-made file would never be repaired,
    // since an existing file is never altered.
    const std::string script = "BEGIN;\n" + std::string(kDatabaseSchema) + "\nCOMMIT;";
    if (sqlite3_exec(connection.get(), script.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      connection.reset();
      std::filesystem::remove(name, error);
      return false;
    }
  }
  m_db = std::move(connection);
  return true;
}

void CDbSQLite::Close() {
  std::lock_guard lock(g_dbMutex);
  m_db.reset();
}

std::unique_ptr<CSqlStatement> CDbSQLite::Prepare(std::string_view sql) {
  std::lock_guard lock(g_dbMutex);
  return std::make_unique<CSqlStatement>(m_db.get(), sql);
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

bool CreateAddressTable() { return g_memDb.ExecuteSql(kAddressTableSql); }

SqlTransaction::SqlTransaction(CDbSQLite& db) : lock_(g_dbMutex), db_(db) {
  active_ = db_.ExecuteSql("BEGIN");
}

SqlTransaction::~SqlTransaction() {
  if (active_) db_.ExecuteSql("ROLLBACK");
}

bool SqlTransaction::Commit() {
  if (!active_) return false;
  active_ = false;
  if (db_.ExecuteSql("COMMIT")) return true;
  db_.ExecuteSql("ROLLBACK");
  return false;
}
