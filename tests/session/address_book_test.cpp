// The address book's lists from the service and its table: the XML answer
// (escaped, behind a byte-order mark, incomplete, broken), the "addr" reply,
// and the refill as one transaction.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/toolkit/message_box.h"
#include "tests/support/database_boxes.h"
#include "session/address_book.h"
#include "session/database.h"

namespace {

// Writes '<', '>' and '"' as entities so the markup reads as sent escaped. '&' is left alone, so
// an existing "&amp;" survives.
std::string Escaped(std::string xml) {
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"<", "&lt;"}, {">", "&gt;"},
                                 {"\"", "&quot;"}}) {
    // The search resumes after the inserted entity. For example, "<a>" becomes "&lt;a>", and the
    // next '<' is looked for from index 4.
    for (std::size_t at = xml.find(from); at != std::string::npos; at = xml.find(from, at + to.size())) {
      xml.replace(at, from.size(), to);
    }
  }
  return xml;
}

TEST(AddressList, ReadsTheEscapedMarkupBehindTheByteOrderMark) {
  // A User nested inside another User is not listed, a Note is skipped, and a missing attribute
  // gives an empty field. With the mark, escaped, or raw, each answer must give the same four
  // contacts.
  const std::string xml =
      R"(<?xml version="1.0" encoding="utf-8"?><userlist><User phone="13800000001" name="张三"/>)"
      R"(<User name="A&amp;B's" phone="02012345678"/><User phone="1"/><Note name="n"/>)"
      R"(<User name="深"><User name="below" phone="9"/></User></userlist>)";
  const std::vector<Contact> expected = {
      {"张三", "13800000001"}, {"A&B's", "02012345678"}, {"", "1"}, {"深", ""}};
  for (const std::string& answer : {"\xEF\xBB\xBF" + Escaped(xml), Escaped(xml), xml}) {
    SCOPED_TRACE(answer.substr(0, 12));
    const auto contacts = ParseAddressList(answer);
    ASSERT_TRUE(contacts);
    EXPECT_EQ(*contacts, expected);
  }
}

TEST(AddressList, NamesOutsideTheCodePageArriveAsTheServiceClientsReadThem) {
  const auto contacts =
      ParseAddressList(Escaped(R"(<l><User name="Zoë😀" phone="1"/></l>)"));
  ASSERT_TRUE(contacts);
  EXPECT_EQ((*contacts)[0].name, "Zo??") << "passed through code page 936 on arrival";
}

TEST(AddressList, AnUnreadableAnswerIsNoList) {
  // Empty, mark-only, non-XML, unclosed, badly quoted and half-escaped answers all give no list
  // rather than an empty one.
  for (const std::string& answer : std::vector<std::string>{
           "", "\xEF\xBB\xBF", "error", "\xEF\xBB\xBF" "error",
        Escaped(R"(<userlist><User name="a" phone="1"/>)"),
        Escaped(R"(<userlist><User name="say "hi"" phone="1"/></userlist>)"),
        "&lt;userlist&gt;&lt;User name=&quot;a&quot;&lt;/userlist&gt;"}) {
    SCOPED_TRACE(answer);
    EXPECT_FALSE(ParseAddressList(answer));
  }
  // A well-formed empty list gives an empty vector rather than no value, so it is not read as a
  // failure.
  const auto empty = ParseAddressList(Escaped("<userlist/>"));
  ASSERT_TRUE(empty) << "an empty book is a book";
  EXPECT_TRUE(empty->empty());
}

// Empty items are skipped wherever they fall. An item without '|' is a phone alone, and only the
// first '|' splits, so "a|1|2" keeps "1|2" as the phone.
TEST(AddrReply, SplitsItemsAtCommasAndNameFromPhoneAtTheFirstBar) {
  struct Case {
    const char* body;
    std::vector<Contact> contacts;
  };
  const Case cases[] = {
      {"addr", {}},
      {"addr,", {}},
      {"addr,,,", {}},
      {"addr,张三|13800000001,李四|02012345678",
       {{"张三", "13800000001"}, {"李四", "02012345678"}}},
      {",addr,,a|1,,b|2,", {{"a", "1"}, {"b", "2"}}},
      {"addr,13800000001", {{"", "13800000001"}}},
      {"addr,a|1|2", {{"a", "1|2"}}},
      {"addr,|5,x|", {{"", "5"}, {"x", ""}}},
      {"addr,A&B's|1", {{"A&B's", "1"}}},
      {"addr,Zoë😀|1", {{"Zo??", "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(ParseAddrReply(c.body), c.contacts);
  }
}

// All 500 items come back, the last one as n499.
TEST(AddrReply, EveryItemIsRead) {
  std::string body = "addr";
  for (int i = 0; i < 500; ++i) body += ",n" + std::to_string(i) + "|" + std::to_string(i);
  const std::vector<Contact> contacts = ParseAddrReply(body);
  ASSERT_EQ(contacts.size(), 500u);
  EXPECT_EQ(contacts.back(), (Contact{"n499", "499"}));
}

class AddressTable : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a fresh in-memory database holding just the address table; TearDown closes
    // it.
    g_memDb.Open(":memory:");
    ASSERT_TRUE(CreateAddressTable());
  }
  void TearDown() override { g_memDb.Close(); }

  // Reads up to 1000 rows from offset 0 with no name filter, as name and phone pairs in the
  // table's listing order.
  static std::vector<Contact> Rows(const std::string& user) {
    std::vector<Contact> rows;
    for (const ContactRow& row : ReadContactPage(g_memDb, user, std::nullopt, 0, 1000).rows) {
      rows.push_back({row.name, row.phone});
    }
    return rows;
  }

  platform::RecordingMessageBoxes boxes_;
  kivola::test::DatabaseBoxes databaseBoxes_;
};

// Replacing twice with the same list still leaves one copy, bob's row stays untouched, and rows
// list the newest insert first, so "A&B's" precedes "x". An empty list clears the user's rows.
TEST_F(AddressTable, ARefillReplacesOnlyTheUsersRowsAndListsTheLastFirst) {
  ASSERT_TRUE(InsertContact(g_memDb, "bob", {"b", "1"}));
  ASSERT_TRUE(ReplaceUserContacts(g_memDb, "alice", {{"old", "9"}}));
  ASSERT_TRUE(ReplaceUserContacts(g_memDb, "alice", {{"x", "1"}, {"A&B's", "2"}}));
  ASSERT_TRUE(ReplaceUserContacts(g_memDb, "alice", {{"x", "1"}, {"A&B's", "2"}}));
  EXPECT_EQ(Rows("alice"), (std::vector<Contact>{{"A&B's", "2"}, {"x", "1"}})) << "never twice";
  EXPECT_EQ(Rows("bob"), (std::vector<Contact>{{"b", "1"}}));
  ASSERT_TRUE(ReplaceUserContacts(g_memDb, "alice", {}));
  EXPECT_TRUE(Rows("alice").empty());
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(AddressTable, APageCountsAllMatchesAndSearchesByTheWholeName) {
  std::vector<Contact> book;
  // Even i gives "王五五" and odd i gives "王五". A whole-name search counts only the 10 odd ones,
  // newest first 19, 17, …, 1; skipping 7 of those leaves phones 5, 3 and 1.
  for (int i = 0; i < 20; ++i) book.push_back({i % 2 ? "王五" : "王五五", std::to_string(i)});
  ASSERT_TRUE(ReplaceUserContacts(g_memDb, "alice", book));
  const ContactPage page = ReadContactPage(g_memDb, "alice", std::string("王五"), 7, 14);
  EXPECT_EQ(page.count, 10);
  ASSERT_EQ(page.rows.size(), 3u);
  EXPECT_EQ(page.rows[0].phone, "5");
  EXPECT_EQ(page.rows[2].phone, "1");
  EXPECT_EQ(ReadContactPage(g_memDb, "alice", std::nullopt, 0, 14).count, 20);
}

// A second thread refills the same 300 rows 30 times while this thread keeps listing. Every
// listing must see all 300 with "n299" first, so a refill is never seen half done.
TEST_F(AddressTable, AListingNeverSeesAHalfDoneRefill) {
  std::vector<Contact> book;
  for (int i = 0; i < 300; ++i) book.push_back({"n" + std::to_string(i), std::to_string(i)});
  ASSERT_TRUE(ReplaceUserContacts(g_memDb, "alice", book));
  std::atomic<bool> done{false};
  std::thread refills([&] {
    for (int round = 0; round < 30; ++round) ReplaceUserContacts(g_memDb, "alice", book);
    done = true;
  });
  int listings = 0;
  // Loops until the refills end and at least one listing has run, so a fast refill thread cannot
  // leave the check unrun.
  while (!done || listings == 0) {
    const ContactPage page = ReadContactPage(g_memDb, "alice", std::nullopt, 0, 14);
    ASSERT_EQ(page.count, 300);
    ASSERT_EQ(page.rows.size(), 14u);
    ASSERT_EQ(page.rows[0].name, "n299");
    ++listings;
  }
  refills.join();
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(AddressTable, AFailedRefillKeepsTheOldBook) {
  ASSERT_TRUE(ReplaceUserContacts(g_memDb, "alice", {{"kept", "1"}}));
  // The trigger aborts the refill partway, at the "bad" row. The whole refill must roll back so
  // that only "kept" remains, and the error is shown in a box.
  ASSERT_TRUE(g_memDb.ExecuteSql(
      "CREATE TRIGGER refuse BEFORE INSERT ON address WHEN NEW.name='bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  EXPECT_FALSE(ReplaceUserContacts(g_memDb, "alice", {{"new", "2"}, {"bad", "3"}}));
  EXPECT_EQ(Rows("alice"), (std::vector<Contact>{{"kept", "1"}}));
  EXPECT_FALSE(boxes_.shown.empty()) << "the database error is shown";
}

// InsertContact returns the new row's key, and the two keys differ. Deleting by the first key
// removes only that row, and "it's" keeps its apostrophe.
TEST_F(AddressTable, AnInsertGivesTheRowsKeyAndADeleteTakesItAway) {
  const auto first = InsertContact(g_memDb, "alice", {"a", "1"});
  const auto second = InsertContact(g_memDb, "alice", {"it's", "2"});
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  ASSERT_TRUE(DeleteContact(g_memDb, *first));
  EXPECT_EQ(Rows("alice"), (std::vector<Contact>{{"it's", "2"}}));
}

}  // namespace
