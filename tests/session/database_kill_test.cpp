// A process that writes db.s3db is killed (SIGKILL) at random points, many
// times, on a real file; what it leaves must be whole every time.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/toolkit/message_box.h"
#include "tests/support/database_boxes.h"
#include "session/database.h"
#include "session/saved_logins.h"

namespace {

constexpr int kKills = 100;

class KilledWriter : public ::testing::Test {
 protected:
  // Builds a path inside the temporary folder, which is also the writer's working directory, so
  // PathOf("db.s3db") names the same file the writer uses.
  std::string PathOf(const char* name) const {
    return folder_.filePath(QString::fromLatin1(name)).toStdString();
  }

  // Starts the writer, lets it write for a random while, and kills it.
  void RunAndKill(const char* mode, int maxDelayMs) {
    QProcess writer;
    writer.setWorkingDirectory(folder_.path());
    writer.start(QStringLiteral(DATABASE_WRITER), {QString::fromLatin1(mode)});
    ASSERT_TRUE(writer.waitForStarted(10000));
    while (!writer.canReadLine() && writer.waitForReadyRead(10000)) {
    }
    ASSERT_EQ(writer.readLine().trimmed(), "ready");
    const int delayMs = std::uniform_int_distribution<int>(0, maxDelayMs)(random_);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    writer.kill();
    ASSERT_TRUE(writer.waitForFinished(10000));
    // A normal exit here would mean the writer finished before the kill, so the round would not
    // have tested an interruption.
    ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit) << "it was still writing";
  }

  // Takes the first column of every row as text; a query that cannot be prepared gives an empty
  // vector.
  static std::vector<std::string> Column(CDbSQLite& db, const char* sql) {
    std::vector<std::string> values;
    const auto query = db.Prepare(sql);
    while (query->NextRow()) values.push_back(query->ColumnText(0));
    return values;
  }

  QTemporaryDir folder_;
  platform::RecordingMessageBoxes boxes_;
  kivola::test::DatabaseBoxes databaseBoxes_;
  // Seeded from random_device, so each run kills at different moments.
  std::mt19937 random_{std::random_device{}()};
};

TEST_F(KilledWriter, SavingAndDeletingLoginsNeverLeavesHalfAChange) {
  {
    // The logins the writer saves again and again, as they stand before it runs.
    CDbSQLite db;
    // Seeds three saved logins with bob as the only default, and one call record for carol, before
    // the writer runs.
    ASSERT_TRUE(db.Open(PathOf("db.s3db")));
    for (const char* row : {"'alice','*','1','0','0'", "'bob','*','1','0','1'",
                            "'carol','*','1','0','0'"}) {
      ASSERT_TRUE(db.ExecuteSql(
          std::string("INSERT INTO userlogin(username,userpass,saveuser,savepass,defaultuser) "
                      "VALUES(") + row + ")"));
    }
    ASSERT_TRUE(db.ExecuteSql("INSERT INTO usercdr(callphone,username) VALUES('1','carol')"));
  }
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    RunAndKill("logins", 30);
    CDbSQLite db;
    ASSERT_TRUE(db.Open(PathOf("db.s3db")));
    // integrity_check answers with a single "ok" row only when the file has no damage.
    EXPECT_EQ(Column(db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    const auto names = Column(db, "SELECT username FROM userlogin ORDER BY username");
    const auto defaults = Column(db, "SELECT username FROM userlogin WHERE defaultuser='1'");
    const auto carolCalls = Column(db, "SELECT id FROM usercdr WHERE username='carol'");
    // carol may be present or absent after a kill, but her login and her call record must come and
    // go together, and no other login may go.
    const bool carol = std::count(names.begin(), names.end(), "carol") == 1;
    EXPECT_EQ(names, carol ? (std::vector<std::string>{"alice", "bob", "carol"})
                           : (std::vector<std::string>{"alice", "bob"}))
        << "a saved login is never lost";
    EXPECT_EQ(defaults.size(), 1u) << "exactly one default";
    EXPECT_EQ(carolCalls.size(), carol ? 1u : 0u) << "a login is deleted with its call records";
    // Stops after the first failing round, since later rounds would only start again from the same
    // broken file.
    if (HasFailure()) break;
  }
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(KilledWriter, AFirstStartLeavesNoFileOrAWholeOne) {
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    // Each round the writer starts with no database and is killed within 10 ms, while it is still
    // making the file.
    RunAndKill("create", 10);
    const std::string path = PathOf("db.s3db");
    std::error_code error;
    if (std::filesystem::exists(path)) {
      EXPECT_GT(std::filesystem::file_size(path, error), 0u) << "no empty file";
      EXPECT_FALSE(std::filesystem::exists(path + "-journal")) << "no half-written one";
    }
    // The next start has a whole database either way, and no leftovers.
    CDbSQLite db;
    ASSERT_TRUE(db.Open(path));
    // Names starting with "sqlite_" are SQLite's own tables, so they are left out and only the
    // program's four tables are compared.
    EXPECT_EQ(Column(db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE "
                         "'sqlite_%' ORDER BY name"),
              (std::vector<std::string>{"audio", "recordpath", "usercdr", "userlogin"}));
    EXPECT_EQ(Column(db, "SELECT id FROM recordpath"), std::vector<std::string>{"1"});
    EXPECT_EQ(Column(db, "SELECT id FROM audio"), std::vector<std::string>{"1"});
    // Open must clear any ".new" leftovers that a killed creation left next to the file.
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    EXPECT_FALSE(std::filesystem::exists(path + ".new-journal"));
    if (HasFailure()) break;
  }
  EXPECT_TRUE(boxes_.shown.empty());
}

}  // namespace
