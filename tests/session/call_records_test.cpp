// The call records as the list and the recent-number boxes read them, checked
// against the plain whole-history queries they stand for, on a real file.
#include "session/call_records.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <random>

#include "platform/toolkit/message_box.h"
#include "session/call_record_summary.h"
#include "tests/support/database_boxes.h"

namespace {

class CallRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    ASSERT_TRUE(db_.Open(Path()));
    ASSERT_TRUE(EnsureCallRecordIndex(db_));
  }

  std::string Path() const { return folder_.filePath("db.s3db").toStdString(); }

  // `count` records of `user`, numbers drawn from `numbers` distinct ones
  // (one in `nulls` without a number), in one transaction.
  void Write(CDbSQLite& db, const std::string& user, int count, int numbers, int nulls = 0) {
    CDbTransaction transaction(db);
    ASSERT_TRUE(transaction.Begun());
    std::uniform_int_distribution<int> pick(0, numbers - 1);
    for (int i = 0; i < count; ++i) {
      const SqlParam number = nulls && i % nulls == 0 ? SqlParam() : SqlParam("0" + std::to_string(pick(random_)));
      ASSERT_TRUE(
          db.ExecuteSql("INSERT INTO usercdr(callphone,username,lx,calldate,calltype) "
                        "VALUES(?,?,'1','01-01 10:00','soft')",
                        {number, user}));
    }
    ASSERT_TRUE(transaction.Commit());
  }

  std::vector<std::string> ExpectedRecentNumbers(const std::string& user, int limit) {
    std::vector<std::string> numbers;
    const std::unique_ptr<CSqlStatement> query = db_.Prepare(
        "SELECT callphone, MIN(id) AS firstid FROM usercdr WHERE username=? GROUP BY callphone "
        "ORDER BY firstid DESC LIMIT ?");
    query->Bind(1, user);
    query->Bind(2, std::to_string(limit));
    while (query->NextRow()) numbers.push_back(query->ColumnText(0));
    return numbers;
  }

  // This program's recent numbers and counts against the plain queries over
  // the whole history, for each of `users`.
  void ExpectSummaryOfEveryone(const std::vector<std::string>& users, const std::string& when) {
    for (const std::string& user : users) {
      for (const int limit : {40, 1}) {
        EXPECT_EQ(ReadRecentNumbers(db_, user, limit), ExpectedRecentNumbers(user, limit))
            << user << ", limit " << limit << ", " << when;
      }
      EXPECT_EQ(ReadCallRecordCount(db_, user), ExpectedCount(user)) << user << ", " << when;
      EXPECT_EQ(CountCallRecords(db_, user), ExpectedCount(user)) << user << ", " << when;
    }
  }

  std::vector<std::string> ExpectedPage(const std::string& user, int start) {
    std::vector<std::string> ids;
    const std::unique_ptr<CSqlStatement> query =
        db_.Prepare("SELECT id FROM usercdr WHERE username=? ORDER BY id DESC LIMIT 15 OFFSET ?");
    query->Bind(1, user);
    query->Bind(2, std::to_string(start));
    while (query->NextRow()) ids.push_back(query->ColumnText(0));
    return ids;
  }

  int ExpectedCount(const std::string& user) {
    const std::unique_ptr<CSqlStatement> query = db_.Prepare("SELECT COUNT(*) FROM usercdr WHERE username=?");
    query->Bind(1, user);
    int count = -1;
    while (query->NextRow()) count = std::stoi(query->ColumnText(0));
    return count;
  }

  std::vector<std::string> Page(const std::string& user, int start) {
    std::vector<std::string> ids;
    for (const UserCdrRow& row : ReadCallRecordPage(db_, user, start, 15)) ids.push_back(row.id);
    return ids;
  }

  QTemporaryDir folder_;
  CDbSQLite db_;
  std::mt19937 random_{7};
  platform::RecordingMessageBoxes boxes_;
  kivola::test::DatabaseBoxes databaseBoxes_;
};

TEST_F(CallRecordsTest, RecentNumbersAndCountsFollowEveryKindOfHistoryWhoeverChangesIt) {
  struct History {
    const char* what;
    int records;
    int numbers;
    int nulls;
  };
  // Few numbers called again and again, every call a new number, records
  // without a number, many numbers none of them new for long, a box not
  // filled.
  const History histories[] = {
      {"thirty numbers", 3000, 30, 0},          {"all new", 3000, 1000000000, 0},
      {"no number now and then", 2000, 60, 97}, {"many, none new", 20000, 6000, 0},
      {"fewer than the box holds", 25, 10, 0},
  };
  const std::string other = "someone else";
  for (const History& history : histories) {
    const std::string user = history.what;
    const std::vector<std::string> users = {user, other};
    Write(db_, user, history.records, history.numbers, history.nulls);
    Write(db_, other, 50, 20);
    ExpectSummaryOfEveryone(users, "as written");

    // An older build, which knows nothing of the program's own tables, works
    // on the same file: it writes and removes a number's first records; a
    // tool puts a record back under a key set free, and changes a record's
    // number and user.
    {
      CDbSQLite older;
      ASSERT_TRUE(older.Open(Path()));
      Write(older, user, 30, history.numbers, history.nulls);
      Write(older, other, 5, 20);
      ASSERT_TRUE(older.ExecuteSql(
          "DELETE FROM usercdr WHERE id IN (SELECT MIN(id) FROM usercdr WHERE username=? GROUP BY callphone "
          "ORDER BY MIN(id) DESC LIMIT 7)",
          {user}));
      ASSERT_TRUE(older.ExecuteSql(
          "INSERT INTO usercdr(id,callphone,username,lx,calldate,calltype) SELECT (SELECT MIN(id)+1 FROM usercdr "
          "WHERE id+1 NOT IN (SELECT id FROM usercdr) AND id+1<(SELECT MAX(id) FROM usercdr)),callphone,username,"
          "lx,calldate,calltype FROM usercdr WHERE id=(SELECT MAX(id) FROM usercdr WHERE username=?)",
          {user}));
      ASSERT_TRUE(older.ExecuteSql(
          "UPDATE usercdr SET callphone='0777' WHERE id=(SELECT MIN(id) FROM usercdr WHERE username=?)", {user}));
      ASSERT_TRUE(older.ExecuteSql(
          "UPDATE usercdr SET username=? WHERE id=(SELECT MAX(id) FROM usercdr WHERE username=?)", {other, user}));
    }
    ExpectSummaryOfEveryone(users, "after an older build's changes");

    // "清空记录" (the records page, the callback page, a forgotten login):
    // the user's records go, the others' stay.
    ASSERT_TRUE(DeleteCallRecords(db_, user));
    ExpectSummaryOfEveryone(users, "after the user's records were cleared");
    EXPECT_TRUE(ReadRecentNumbers(db_, user, 40).empty());
    Write(db_, user, 60, history.numbers, history.nulls);
    ExpectSummaryOfEveryone(users, "after new calls");
    // An older build clears them its own way, through the triggers alone.
    {
      CDbSQLite older;
      ASSERT_TRUE(older.Open(Path()));
      ASSERT_TRUE(older.ExecuteSql("DELETE FROM usercdr WHERE username=?", {user}));
    }
    ExpectSummaryOfEveryone(users, "after an older build cleared them");
  }
  EXPECT_TRUE(ReadRecentNumbers(db_, "nobody", 40).empty());
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(CallRecordsTest, AFileOfAnOlderBuildGetsItsSummaryOnceAndKeepsEveryRecord) {
  // As an older build left it: the tables it was made with and nothing else.
  db_.Close();
  const std::string path = folder_.filePath("older.s3db").toStdString();
  ASSERT_TRUE(db_.Open(path));
  Write(db_, "alice", 3000, 400, 50);
  Write(db_, "bob", 300, 30);
  const auto everyRecord = [this] {
    std::vector<std::string> rows;
    const std::unique_ptr<CSqlStatement> query = db_.Prepare("SELECT * FROM usercdr ORDER BY id");
    while (query->NextRow()) {
      std::string row;
      for (int column = 0; column < 7; ++column) row += query->ColumnText(column) + "|";
      rows.push_back(row);
    }
    return rows;
  };
  const auto schemaVersion = [this] {
    const std::unique_ptr<CSqlStatement> query = db_.Prepare("PRAGMA schema_version");
    std::string version;
    while (query->NextRow()) version = query->ColumnText(0);
    return version;
  };
  const std::vector<std::string> before = everyRecord();
  ASSERT_FALSE(CallRecordSummaryReady(db_));

  EXPECT_EQ(ReadRecentNumbers(db_, "alice", 40), ExpectedRecentNumbers("alice", 40));
  EXPECT_TRUE(CallRecordSummaryReady(db_));
  EXPECT_EQ(everyRecord(), before);
  EXPECT_EQ(ReadCallRecordCount(db_, "alice"), 3000);
  // Made once: later reads and the records page change nothing in the file.
  const std::string version = schemaVersion();
  EXPECT_EQ(ReadRecentNumbers(db_, "bob", 40), ExpectedRecentNumbers("bob", 40));
  EXPECT_TRUE(EnsureCallRecordIndex(db_));
  EXPECT_EQ(schemaVersion(), version);
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(CallRecordsTest, ASummaryNotAsThisBuildMakesItIsMadeAnewFromTheRecords) {
  struct Damage {
    const char* what;
    std::vector<const char*> statements;
  };
  const Damage damages[] = {
      {"the trigger for new records dropped", {"DROP TRIGGER usercdr_summary_insert"}},
      {"the trigger for removed records dropped", {"DROP TRIGGER usercdr_summary_delete"}},
      {"a trigger of that name doing nothing",
       {"DROP TRIGGER usercdr_summary_update",
        "CREATE TRIGGER usercdr_summary_update AFTER UPDATE ON usercdr BEGIN SELECT 1; END"}},
      {"someone else's table of that name",
       {"DROP TRIGGER usercdr_summary_insert", "DROP TRIGGER usercdr_summary_delete",
        "DROP TRIGGER usercdr_summary_update", "DROP TABLE usercdr_numbers",
        "CREATE TABLE usercdr_numbers(callphone text)", "INSERT INTO usercdr_numbers VALUES('0999')"}},
      {"counts that take a user twice",
       {"DROP TABLE usercdr_counts", "CREATE TABLE usercdr_counts(username text, records integer)"}},
  };
  for (const Damage& damage : damages) {
    const std::string user = damage.what;
    Write(db_, user, 500, 80);
    {
      // Another program, while the table is not kept: records come, go and
      // change number.
      CDbSQLite other;
      ASSERT_TRUE(other.Open(Path()));
      for (const char* statement : damage.statements) ASSERT_TRUE(other.ExecuteSql(statement)) << statement;
      Write(other, user, 40, 80);
      ASSERT_TRUE(other.ExecuteSql(
          "DELETE FROM usercdr WHERE id IN (SELECT MIN(id) FROM usercdr WHERE username=? GROUP BY callphone "
          "ORDER BY MIN(id) DESC LIMIT 5)",
          {user}));
      ASSERT_TRUE(other.ExecuteSql(
          "UPDATE usercdr SET callphone='0888' WHERE id=(SELECT MIN(id) FROM usercdr WHERE username=?)", {user}));
    }
    EXPECT_FALSE(CallRecordSummaryReady(db_)) << damage.what;
    EXPECT_EQ(ReadRecentNumbers(db_, user, 40), ExpectedRecentNumbers(user, 40)) << damage.what;
    EXPECT_TRUE(CallRecordSummaryReady(db_)) << damage.what;
    EXPECT_EQ(ReadCallRecordCount(db_, user), ExpectedCount(user)) << damage.what;
  }
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(CallRecordsTest, PagesAndCountFollowTheTableAsItIsWhileRecordsComeAndGo) {
  Write(db_, "alice", 200, 50);
  Write(db_, "bob", 30, 5);
  EXPECT_EQ(CountCallRecords(db_, "alice"), 200);
  // Forward far, back, a jump, and the empty page past the end.
  for (const int start : {0, 15, 30, 105, 90, 195, 210, 75, 0, 180}) {
    EXPECT_EQ(Page("alice", start), ExpectedPage("alice", start)) << "start " << start;
  }
  // Records written while the list stands push every place down.
  for (const int start : {165, 180}) {
    Write(db_, "alice", 4, 50);
    Write(db_, "bob", 2, 5);
    EXPECT_EQ(Page("alice", start), ExpectedPage("alice", start)) << "start " << start;
    EXPECT_EQ(CountCallRecords(db_, "alice"), ExpectedCount("alice"));
  }
  // Another program's change to the file is seen too.
  {
    CDbSQLite other;
    ASSERT_TRUE(other.Open(Path()));
    ASSERT_TRUE(
        other.ExecuteSql("DELETE FROM usercdr WHERE id IN (SELECT id FROM usercdr WHERE username='alice' "
                         "ORDER BY id DESC LIMIT 3 OFFSET 170)"));
  }
  EXPECT_EQ(CountCallRecords(db_, "alice"), ExpectedCount("alice"));
  EXPECT_EQ(Page("alice", 195), ExpectedPage("alice", 195));
  EXPECT_EQ(Page("alice", 180), ExpectedPage("alice", 180));
  // Another user, then this program's own delete.
  EXPECT_EQ(Page("bob", 15), ExpectedPage("bob", 15));
  EXPECT_EQ(CountCallRecords(db_, "bob"), ExpectedCount("bob"));
  ASSERT_TRUE(DeleteCallRecords(db_, "alice"));
  EXPECT_EQ(CountCallRecords(db_, "alice"), 0);
  EXPECT_TRUE(Page("alice", 0).empty());
  Write(db_, "alice", 20, 5);
  EXPECT_EQ(CountCallRecords(db_, "alice"), 20);
  EXPECT_EQ(Page("alice", 15), ExpectedPage("alice", 15));
  EXPECT_EQ(Page("alice", 0), ExpectedPage("alice", 0));
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(CallRecordsTest, AFileMadeAnewIsNotReadAsTheOneBefore) {
  Write(db_, "alice", 40, 10);
  EXPECT_EQ(Page("alice", 15), ExpectedPage("alice", 15));
  ASSERT_EQ(CountCallRecords(db_, "alice"), 40);
  db_.Close();
  ASSERT_TRUE(QFile::remove(QString::fromStdString(Path())));
  ASSERT_TRUE(db_.Open(Path()));
  Write(db_, "alice", 25, 10);
  EXPECT_EQ(CountCallRecords(db_, "alice"), 25);
  EXPECT_EQ(Page("alice", 15), ExpectedPage("alice", 15));
}

}  // namespace
