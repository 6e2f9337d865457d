/*
 * Tests CDbSQLite, CSqlStatement and CDbTransaction against real files in a temporary folder and
 * in memory. The tests cover making a missing or empty file with its four tables and first rows,
 * leaving an existing file as found, and nested transactions that keep changes only when the
 * outermost one commits. A file that cannot serve must be reported once through the
 * DatabaseReporter named by SetDatabaseReporter, and later statements then fail without a message
 * box; an ordinary step failure still shows a box, or goes to standard error when no reporter is
 * set. The fixture records every box in boxes_.shown, which most tests check last.
 */
#include "session/database.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/toolkit/message_box.h"
#include "tests/support/database_boxes.h"
#include "tests/support/stderr_capture.h"

namespace {

// Records the unusable files; a statement's failure still goes to the
// reporter it replaced, so that a box for it would show.
class RecordingDatabaseReporter : public DatabaseReporter {
 public:
  // Installs itself as the reporter and keeps the one it replaced, which the destructor puts back.
  // Copying is deleted, because a copy would put back the same previous reporter a second time.
  RecordingDatabaseReporter() : previous_(SetDatabaseReporter(this)) {}
  ~RecordingDatabaseReporter() override { SetDatabaseReporter(previous_); }
  RecordingDatabaseReporter(const RecordingDatabaseReporter&) = delete;
  RecordingDatabaseReporter& operator=(const RecordingDatabaseReporter&) = delete;

  void StepFailed(DatabaseStep step, std::string_view result) override {
    if (previous_ != nullptr) previous_->StepFailed(step, result);
  }
  // Every report is appended, so reporting the same file twice shows up as two entries in the
  // tests' comparisons.
  void FileUnusable(const std::string& fileName) override { files.push_back(fileName); }

  std::vector<std::string> files;

 private:
  // May be null when no reporter was installed before; StepFailed checks this before forwarding.
  DatabaseReporter* previous_;
};

class DatabaseTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const {
    return folder_.filePath(QString::fromStdString(name)).toStdString();
  }

  // Every row of a query, columns joined with "|".
  static std::vector<std::string> Rows(CDbSQLite& db, std::string_view sql, int columns) {
    std::vector<std::string> rows;
    // Even a statement that failed to prepare is returned, so a bad query gives no rows plus the
    // NextRow box, as the missing-table test expects.
    const std::unique_ptr<CSqlStatement> statement = db.Prepare(sql);
    while (statement->NextRow()) {
      std::string row;
      // The separator goes before every column except the first: "1", "*" and "0" become "1|*|0".
      for (int i = 0; i < columns; ++i) row += (i ? "|" : "") + statement->ColumnText(i);
      rows.push_back(row);
    }
    return rows;
  }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const platform::MessageBoxRequest& box : boxes_.shown) {
      // Joining text and caption lets one string comparison check both parts of a box.
      texts.push_back((box.text + " / " + box.caption).toStdString());
    }
    return texts;
  }

  QTemporaryDir folder_;
  platform::RecordingMessageBoxes boxes_;
  kivola::test::DatabaseBoxes databaseBoxes_;
};

// Execute failures carry this caption and only the result code as text; NextRow failures use the
// default caption and put the method name in the text.
const std::string kExecuteCaption = "CSqlStatement::Execute";
const std::string kDefaultCaption = platform::kDefaultCaption.toStdString();

TEST_F(DatabaseTest, AMissingFileIsCreatedWithTheTablesAndTheirFirstRows) {
  const std::string path = PathOf("db.s3db");
  CDbSQLite db;
  ASSERT_TRUE(db.Open(path));
  EXPECT_TRUE(std::filesystem::exists(path));
  // The path is kept exactly as it was given to Open.
  EXPECT_EQ(db.m_fileName, path);

  EXPECT_EQ(Rows(db,
                 "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' "
                 "ORDER BY name",
                 1),
            (std::vector<std::string>{"audio", "recordpath", "usercdr", "userlogin"}));
  EXPECT_EQ(Rows(db, "SELECT id, pathstr, recordboot FROM recordpath", 3),
            std::vector<std::string>{"1|*|0"});
  // Readers of "audio" take its columns by position.
  EXPECT_EQ(Rows(db, "SELECT * FROM audio", 5), std::vector<std::string>{"1|*|*|32768|32768"});
  EXPECT_TRUE(Rows(db, "SELECT * FROM userlogin", 6).empty());

  // The database assigns the keys.
  ASSERT_TRUE(
      db.ExecuteSql("INSERT INTO usercdr(callphone, username, lx, calldate, calltype) "
                    "VALUES(?, ?, ?, ?, ?)",
                    {"13800000000", "user", "1", "2024-01-02 03:04:05", "soft"}));
  // The first inserted row gets id 1, and recordname, which the insert never set, reads as the
  // text "(null)".
  EXPECT_EQ(Rows(db, "SELECT id, callphone, recordname FROM usercdr", 3),
            std::vector<std::string>{"1|13800000000|(null)"});
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(DatabaseTest, AnEmptyFileOrAStaleHalfMadeOneIsMadeAgain) {
  // What a first start killed while it made the file can leave behind.
  const std::string path = PathOf("db.s3db");
  { std::ofstream empty(path, std::ios::binary); }
  for (const char* stale : {"db.s3db.new", "db.s3db.new-journal"}) {
    std::ofstream garbage(PathOf(stale), std::ios::binary);
    garbage << std::string(512, 'x');
  }
  CDbSQLite db;
  ASSERT_TRUE(db.Open(path));
  EXPECT_EQ(Rows(db, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN "
                     "('userlogin','usercdr','recordpath','audio')", 1),
            std::vector<std::string>{"4"});
  EXPECT_EQ(Rows(db, "SELECT id FROM recordpath", 1), std::vector<std::string>{"1"});
  EXPECT_EQ(Rows(db, "SELECT id FROM audio", 1), std::vector<std::string>{"1"});
  EXPECT_FALSE(std::filesystem::exists(PathOf("db.s3db.new")));
  EXPECT_FALSE(std::filesystem::exists(PathOf("db.s3db.new-journal")));
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(DatabaseTest, ATransactionKeepsItsChangesOnlyWhenCommitted) {
  CDbSQLite db;
  ASSERT_TRUE(db.Open(PathOf("db.s3db")));
  const auto insert = [&db](const char* name) {
    return db.ExecuteSql("INSERT INTO usercdr(username) VALUES(?)", {name});
  };
  {
    CDbTransaction kept(db);
    ASSERT_TRUE(kept.Begun());
    EXPECT_TRUE(db.InTransaction());
    ASSERT_TRUE(insert("kept"));
    {
      // This inner transaction leaves scope without Commit, so only its own insert is undone; the
      // outer transaction goes on, as the final rows show.
      CDbTransaction inner(db);
      ASSERT_TRUE(inner.Begun());
      ASSERT_TRUE(insert("inner, not committed"));
    }
    {
      CDbTransaction inner(db);
      ASSERT_TRUE(insert("inner, committed"));
      EXPECT_TRUE(inner.Commit());
    }
    EXPECT_TRUE(kept.Commit());
    // Commit succeeds once; a second call returns false.
    EXPECT_FALSE(kept.Commit()) << "once";
  }
  EXPECT_FALSE(db.InTransaction());
  {
    // The outer transaction is never committed, so its insert and the committed inner one are both
    // discarded.
    CDbTransaction dropped(db);
    ASSERT_TRUE(insert("dropped"));
    CDbTransaction inner(db);
    ASSERT_TRUE(insert("inside the dropped one"));
    EXPECT_TRUE(inner.Commit());
  }
  EXPECT_FALSE(db.InTransaction());
  EXPECT_EQ(Rows(db, "SELECT username FROM usercdr ORDER BY id", 1),
            (std::vector<std::string>{"kept", "inner, committed"}));
  EXPECT_TRUE(boxes_.shown.empty());

  // On a connection that did not open, it does not begin, and says so once.
  CDbSQLite closed;
  CDbTransaction none(closed);
  EXPECT_FALSE(none.Begun());
  EXPECT_FALSE(none.Commit());
  // Begin fails with one box; the later Commit adds none.
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"SQLITE_MISUSE / " + kExecuteCaption});
}

TEST_F(DatabaseTest, AnExistingFileIsNeverAltered) {
  const std::string path = PathOf("db.s3db");
  {
    // An older file that lacks one of the tables.
    CDbSQLite db;
    ASSERT_TRUE(db.Open(path));
    // Drops a table so that the reopened file lacks it; Open must not create it again.
    ASSERT_TRUE(db.ExecuteSql("DROP TABLE audio"));
  }
  CDbSQLite db;
  ASSERT_TRUE(db.Open(path));
  EXPECT_EQ(Rows(db, "SELECT count(*) FROM sqlite_master WHERE name='audio'", 1),
            std::vector<std::string>{"0"});

  // A statement on the missing table fails once, with its box, and reads no rows.
  EXPECT_TRUE(Rows(db, "SELECT * FROM audio", 5).empty());
  EXPECT_FALSE(db.ExecuteSql("UPDATE audio SET vol=? WHERE id=1", {"1"}));
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{"CSqlStatement::NextRow SQLITE_MISUSE / " + kDefaultCaption,
                                      "SQLITE_MISUSE / " + kExecuteCaption}));
}

// A damaged file as the user may find one: `make` writes it at `path`.
struct DamagedFile {
  const char* what;
  void (*make)(const std::string& path);
};

std::string BytesOf(const std::string& path) {
  // A folder cannot be read as a stream, so it gets a fixed marker and the before/after comparison
  // still works.
  if (std::filesystem::is_directory(path)) return "(a folder)";
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A database of the program's with some call records, as a run leaves it.
void MakeGoodFile(const std::string& path) {
  CDbSQLite db;
  ASSERT_TRUE(db.Open(path));
  // Writes 2000 rows in one transaction, so the file reaches well past its first pages; the damage
  // test below overwrites one of those later pages.
  CDbTransaction transaction(db);
  for (int i = 0; i < 2000; ++i) {
    ASSERT_TRUE(db.ExecuteSql("INSERT INTO usercdr(callphone, username) VALUES(?, ?)",
                              {"1380000" + std::to_string(i), "alice"}));
  }
  ASSERT_TRUE(transaction.Commit());
}

const DamagedFile kDamagedFiles[] = {
    {"garbage",
     [](const std::string& path) {
       std::ofstream garbage(path, std::ios::binary);
       // Fills 4096 bytes by a fixed formula, so the content is the same on every run and is not a
       // database.
       for (int i = 0; i < 4096; ++i) garbage.put(static_cast<char>((i * 131 + 7) % 256));
     }},
    {"a database cut short",
     [](const std::string& path) {
       MakeGoodFile(path);
       const std::string bytes = BytesOf(path);
       std::ofstream cut(path, std::ios::binary | std::ios::trunc);
       // Keeps the first half of a real database, so its header is present but later pages are
       // missing.
       cut << bytes.substr(0, bytes.size() / 2);
     }},
    {"a folder in its place",
     [](const std::string& path) { std::filesystem::create_directory(path); }},
};

TEST_F(DatabaseTest, AFileThatCannotServeIsReportedOnceAndLeftAsItIs) {
  for (const DamagedFile& damaged : kDamagedFiles) {
    SCOPED_TRACE(damaged.what);
    // Each damage kind gets its own file, so one round's file cannot affect the next.
    const std::string path = PathOf(std::string("db-") + damaged.what + ".s3db");
    damaged.make(path);
    const std::string before = BytesOf(path);
    boxes_.shown.clear();
    // Made inside the loop, so each kind starts with an empty list and the previous reporter is
    // back when the round ends.
    RecordingDatabaseReporter reporter;
    CDbSQLite db;
    EXPECT_FALSE(db.Open(path));
    EXPECT_TRUE(db.Unusable());
    // What the program does next: it reads the saved logins and settings,
    // and writes a record and a setting.
    EXPECT_TRUE(Rows(db, "SELECT * FROM userlogin", 6).empty());
    EXPECT_TRUE(Rows(db, "SELECT * FROM audio", 5).empty());
    EXPECT_FALSE(db.ExecuteSql("DELETE FROM usercdr WHERE username=?", {"u"}));
    EXPECT_FALSE(db.ExecuteSql("UPDATE audio SET vol=? WHERE id=1", {"1"}));
    CDbTransaction transaction(db);
    EXPECT_FALSE(transaction.Begun());
    EXPECT_EQ(reporter.files, std::vector<std::string>{path}) << "said once, naming the file";
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{}) << "no box for each statement";
    EXPECT_EQ(BytesOf(path), before) << "still the same bytes";
    // Open must not create a journal, WAL or ".new" file beside a file it cannot use.
    for (const char* companion : {"-journal", "-wal", ".new"}) {
      EXPECT_FALSE(std::filesystem::exists(path + companion)) << companion;
    }
  }
}

TEST_F(DatabaseTest, AFileThatCannotBeMadeIsReportedOnce) {
  RecordingDatabaseReporter reporter;
  CDbSQLite db;
  const std::string path = PathOf("no-such-folder/db.s3db");
  EXPECT_FALSE(db.Open(path));
  EXPECT_TRUE(Rows(db, "SELECT * FROM userlogin", 6).empty());
  EXPECT_FALSE(db.ExecuteSql("DELETE FROM usercdr"));
  EXPECT_EQ(reporter.files, std::vector<std::string>{path});
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
  // Open must not create the missing folder either.
  EXPECT_FALSE(std::filesystem::exists(PathOf("no-such-folder")));
}

TEST_F(DatabaseTest, DamageFoundByALaterStatementIsReportedOnceInPlaceOfItsBox) {
  const std::string path = PathOf("db.s3db");
  MakeGoodFile(path);
  {
    // A page deep in the call records overwritten; the schema on the first
    // page still reads.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    // Overwrites 4096 bytes at offset 24576 and leaves the start of the file untouched, so Open
    // still succeeds.
    file.seekp(4096 * 6);
    file << std::string(4096, '\xA5');
  }
  const std::string before = BytesOf(path);
  RecordingDatabaseReporter reporter;
  CDbSQLite db;
  ASSERT_TRUE(db.Open(path));
  EXPECT_EQ(Rows(db, "SELECT count(*) FROM recordpath", 1), std::vector<std::string>{"1"});
  EXPECT_TRUE(reporter.files.empty()) << "what can be read is read";

  // Reading the call records in id order reaches the overwritten bytes; the connection becomes
  // unusable and reports once, without a box.
  Rows(db, "SELECT callphone FROM usercdr ORDER BY id", 1);
  EXPECT_TRUE(db.Unusable());
  // Once marked unusable, even a table that read fine before returns nothing.
  EXPECT_EQ(Rows(db, "SELECT count(*) FROM recordpath", 1), std::vector<std::string>{})
      << "given up once found damaged";
  EXPECT_FALSE(db.ExecuteSql("INSERT INTO usercdr(callphone) VALUES(?)", {"1"}));
  EXPECT_EQ(reporter.files, std::vector<std::string>{path});
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
  EXPECT_EQ(BytesOf(path), before);

  // Opened again (the next start), it is looked at afresh.
  reporter.files.clear();
  // The result is not checked: Open succeeds on the intact first page, and the damage is found
  // again only by the read that follows.
  db.Open(path);
  Rows(db, "SELECT callphone FROM usercdr ORDER BY id", 1);
  EXPECT_EQ(reporter.files, std::vector<std::string>{path});
}

TEST_F(DatabaseTest, AFailedPrepareGivesAStatementSafeToStepAndDelete) {
  CDbSQLite db;
  db.Open(":memory:");
  std::unique_ptr<CSqlStatement> statement = db.Prepare("SELEC nonsense");
  ASSERT_NE(statement, nullptr);
  EXPECT_FALSE(statement->Prepared());
  // Bind fails without a box; only NextRow and Execute add one each, which gives the two boxes
  // expected below.
  EXPECT_FALSE(statement->Bind(1, "x"));
  EXPECT_FALSE(statement->NextRow());
  EXPECT_FALSE(statement->Execute());
  EXPECT_EQ(statement->ColumnText(0), "(null)");
  statement.reset();
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{"CSqlStatement::NextRow SQLITE_MISUSE / " + kDefaultCaption,
                                      "SQLITE_MISUSE / " + kExecuteCaption}));
}

TEST_F(DatabaseTest, StepFailuresShowTheirBoxes) {
  const std::string path = PathOf("db.s3db");
  CDbSQLite db;
  CDbSQLite other;
  ASSERT_TRUE(db.Open(path));
  ASSERT_TRUE(other.Open(path));
  ASSERT_TRUE(db.ExecuteSql("CREATE TABLE once(v text UNIQUE)"));
  ASSERT_TRUE(db.ExecuteSql("INSERT INTO once VALUES('a')"));

  // A constraint is an error under the legacy step results.
  EXPECT_FALSE(db.ExecuteSql("INSERT INTO once VALUES(?)", {"a"}));
  // While another connection holds the file, a write is busy...
  ASSERT_TRUE(other.ExecuteSql("BEGIN EXCLUSIVE"));
  EXPECT_FALSE(db.ExecuteSql("INSERT INTO once VALUES(?)", {"b"}));
  // ...and so is a read.
  EXPECT_TRUE(Rows(db, "SELECT v FROM once", 1).empty());
  ASSERT_TRUE(other.ExecuteSql("ROLLBACK"));
  // A change that yields a row is no completed change, and no failure either.
  EXPECT_FALSE(db.ExecuteSql("SELECT v FROM once"));

  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                            "SQLITE_ERROR / " + kExecuteCaption, "SQLITE_BUSY / " + kExecuteCaption,
                            "CSqlStatement::NextRow SQLITE_BUSY / " + kDefaultCaption}));
  // Neither failed insert left a row behind.
  EXPECT_EQ(Rows(db, "SELECT v FROM once", 1), std::vector<std::string>{"a"});
}

TEST_F(DatabaseTest, WithNoReporterFailuresAreWrittenToStandardError) {
  // With the reporter cleared, each failure becomes one line on standard error and no box. The two
  // statements on the missing table fail at prepare and so report SQLITE_MISUSE, the duplicate
  // reports SQLITE_ERROR, and the unusable file adds a line naming its path.
  SetDatabaseReporter(nullptr);
  kivola::test::StandardErrorCapture standardError;
  CDbSQLite db;
  db.Open(":memory:");
  EXPECT_FALSE(db.ExecuteSql("INSERT INTO nowhere VALUES(1)"));
  EXPECT_TRUE(Rows(db, "SELECT * FROM nowhere", 1).empty());
  ASSERT_TRUE(db.ExecuteSql("CREATE TABLE once(v text UNIQUE)"));
  ASSERT_TRUE(db.ExecuteSql("INSERT INTO once VALUES('a')"));
  EXPECT_FALSE(db.ExecuteSql("INSERT INTO once VALUES(?)", {"a"}));
  const std::string path = PathOf("no-such-folder/db.s3db");
  CDbSQLite unusable;
  EXPECT_FALSE(unusable.Open(path));
  EXPECT_EQ(standardError.Stop().toStdString(),
            "kivola: CSqlStatement::Execute failed: SQLITE_MISUSE\n"
            "kivola: CSqlStatement::NextRow failed: SQLITE_MISUSE\n"
            "kivola: CSqlStatement::Execute failed: SQLITE_ERROR\n"
            "kivola: the database " + path + " cannot be used\n");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
}

TEST_F(DatabaseTest, NullReadsAsTheTextNull) {
  CDbSQLite db;
  db.Open(":memory:");
  ASSERT_TRUE(db.ExecuteSql("CREATE TABLE t(a text, b text)"));
  ASSERT_TRUE(db.ExecuteSql("INSERT INTO t VALUES(?, ?)", {std::nullopt, ""}));
  const std::unique_ptr<CSqlStatement> statement = db.Prepare("SELECT a, b FROM t");
  ASSERT_TRUE(statement->NextRow());
  EXPECT_EQ(statement->ColumnText(0), "(null)");
  // m_value keeps the text returned by the last ColumnText call, so NULL and the empty string stay
  // distinguishable there too.
  EXPECT_EQ(statement->m_value, "(null)");
  EXPECT_EQ(statement->ColumnText(1), "");
  EXPECT_EQ(statement->m_value, "");
}

TEST_F(DatabaseTest, AReaderAtItsEndStartsAgainFromTheFirstRow) {
  CDbSQLite db;
  db.Open(":memory:");
  ASSERT_TRUE(db.ExecuteSql("CREATE TABLE t(v text)"));
  for (const char* v : {"1", "2", "3"}) ASSERT_TRUE(db.ExecuteSql("INSERT INTO t VALUES(?)", {v}));
  const std::unique_ptr<CSqlStatement> statement = db.Prepare("SELECT v FROM t ORDER BY v");
  for (int round = 0; round < 2; ++round) {
    std::string seen;
    while (statement->NextRow()) seen += statement->ColumnText(0);
    EXPECT_EQ(seen, "123") << round;
  }
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(DatabaseTest, QuotesAndSemicolonsAreStoredAndDeletedExactly) {
  CDbSQLite db;
  ASSERT_TRUE(db.Open(PathOf("db.s3db")));
  const std::string name = "O'Brien\"; DROP TABLE usercdr; --";
  ASSERT_TRUE(db.ExecuteSql("INSERT INTO usercdr(callphone, username) VALUES(?, ?)", {"1", name}));
  ASSERT_TRUE(db.ExecuteSql("INSERT INTO usercdr(callphone, username) VALUES(?, ?)", {"2", "O"}));
  EXPECT_EQ(Rows(db, "SELECT username FROM usercdr ORDER BY id", 1),
            (std::vector<std::string>{name, "O"}));

  // The parameter is matched exactly: only the full name's row goes, and the row named "O" stays.
  ASSERT_TRUE(db.ExecuteSql("DELETE FROM usercdr WHERE username=?", {name}));
  EXPECT_EQ(Rows(db, "SELECT callphone FROM usercdr", 1), std::vector<std::string>{"2"});
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(DatabaseTest, TheLockSerialisesWritersAndMayBeTakenAgain) {
  CDbSQLite db;
  ASSERT_TRUE(db.Open(PathOf("db.s3db")));
  ASSERT_TRUE(db.ExecuteSql("PRAGMA synchronous=OFF"));  // the lock is tested, not the disk
  constexpr int kRowsEach = 200;
  auto writer = [&db](const char* who) {
    for (int i = 0; i < kRowsEach; ++i) {
      db.ExecuteSql("INSERT INTO usercdr(callphone, username) VALUES(?, ?)",
                    {std::to_string(i), who});
    }
  };
  // Both threads share one connection; each insert holds g_dbMutex, so all 400 rows arrive with
  // none lost.
  std::thread first(writer, "first");
  std::thread second(writer, "second");
  first.join();
  second.join();
  EXPECT_EQ(
      Rows(db, "SELECT username, count(*) FROM usercdr GROUP BY username ORDER BY username", 2),
      (std::vector<std::string>{"first|200", "second|200"}));

  {
    // A holder of the lock may write again (the wrapper takes it once more),
    // and a writer on another thread waits for it.
    std::unique_lock lock(g_dbMutex);
    ASSERT_TRUE(db.ExecuteSql("DELETE FROM usercdr"));
    std::thread waiting([&db] { db.ExecuteSql("INSERT INTO usercdr(username) VALUES('late')"); });
    ASSERT_TRUE(db.ExecuteSql("INSERT INTO usercdr(username) VALUES('holder')"));
    EXPECT_EQ(Rows(db, "SELECT username FROM usercdr", 1), std::vector<std::string>{"holder"});
    lock.unlock();
    waiting.join();
  }
  EXPECT_EQ(Rows(db, "SELECT username FROM usercdr ORDER BY id", 1),
            (std::vector<std::string>{"holder", "late"}));
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(DatabaseTest, TheAddressTableIsMadeInMemory) {
  // g_memDb is global and outlives the test, so it is closed at the end; the stored schema text
  // must equal kAddressTableSql exactly.
  g_memDb.Open(":memory:");
  ASSERT_TRUE(CreateAddressTable());
  EXPECT_EQ(Rows(g_memDb, "SELECT sql FROM sqlite_master WHERE name='address'", 1),
            std::vector<std::string>{std::string(kAddressTableSql)});
  ASSERT_TRUE(g_memDb.ExecuteSql("INSERT INTO address(name, phone, username) VALUES(?, ?, ?)",
                                 {"张三", "13800000000", "user"}));
  EXPECT_EQ(Rows(g_memDb, "SELECT * FROM address", 4),
            std::vector<std::string>{"1|张三|13800000000|user"});
  g_memDb.Close();
}

}  // namespace
