// The call records as the list and the recent-number boxes read them, checked
// against the plain whole-history queries they stand for, on a real file.
#include "session/call_records.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <random>

#include "platform/toolkit/message_box.h"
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
      ASSERT_TRUE(db.ExecuteSql("INSERT INTO usercdr(callphone,username,lx,calldate,calltype) "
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

TEST_F(CallRecordsTest, RecentNumbersAreTheDistinctNumbersByFirstCallForEveryKindOfHistory) {
  struct History {
    const char* what;
    int records;
    int numbers;
    int nulls;
  };
  // Few numbers called again and again, every call a new number, records
  // without a number, and many numbers none of them new for long (which
  // takes the one-pass way).
  const History histories[] = {
      {"few numbers", 3000, 12, 0},   {"all new", 3000, 1000000000, 0}, {"no number now and then", 2000, 60, 97},
      {"many, none new", 20000, 6000, 0}, {"fewer than the box holds", 25, 10, 0},
  };
  for (const History& history : histories) {
    const std::string user = history.what;
    Write(db_, user, history.records, history.numbers, history.nulls);
    Write(db_, "someone else", 50, 20);
    for (const int limit : {40, 1}) {
      EXPECT_EQ(ReadRecentNumbers(db_, user, limit), ExpectedRecentNumbers(user, limit)) << history.what;
    }
  }
  EXPECT_TRUE(ReadRecentNumbers(db_, "nobody", 40).empty());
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
    ASSERT_TRUE(other.ExecuteSql("DELETE FROM usercdr WHERE id IN (SELECT id FROM usercdr WHERE username='alice' "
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
