#include "session/reply_fields.h"

#include <gtest/gtest.h>

namespace {

TEST(ReplyFieldsTest, EmptyFieldsVanishAndLaterOnesMoveUp) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", {}},
      {",,,", {}},
      {"close", {"close"}},
      {"usermoney,,12.5", {"usermoney", "12.5"}},
      {",ping,120,", {"ping", "120"}},
      {"a,b,,c,,,d", {"a", "b", "c", "d"}},
      {"warning, spaced text ", {"warning", " spaced text "}},
  };
  for (const auto& [body, expected] : cases) {
    const ReplyFields fields(body);
    ASSERT_EQ(fields.Count(), expected.size()) << body;
    EXPECT_EQ(fields[0], "") << body;
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(fields[i + 1], expected[i]) << body;
    EXPECT_EQ(fields[expected.size() + 1], "") << body;
  }
}

TEST(ReplyFieldsTest, KeepsAtMost399Fields) {
  std::string body = "meetmestats";
  for (int i = 2; i <= 450; ++i) body += "," + std::to_string(i);
  const ReplyFields fields(body);
  EXPECT_EQ(fields.Count(), 399u);
  EXPECT_EQ(fields.Keyword(), "meetmestats");
  EXPECT_EQ(fields[399], "399");
  EXPECT_EQ(fields[400], "");
}

TEST(ReplyFieldsTest, TheLoginReplyKeepsAtMost20FieldsCountedFromZero) {
  std::string body;
  for (int i = 0; i < 25; ++i) body += std::to_string(i) + ",,";
  const std::vector<std::string> fields = SplitLoginReply(body);
  ASSERT_EQ(fields.size(), 20u);
  EXPECT_EQ(fields.front(), "0");
  EXPECT_EQ(fields.back(), "19");
}

TEST(ReplyFieldsTest, NumbersReadAsTheirLeadingDigitsOrZero) {
  const ReplyFields fields("ping,120,,12ms,abc,  7,-3,12.3456,+1.5,99999999999");
  const std::pair<std::size_t, int> ints[] = {{2, 120}, {3, 12}, {4, 0}, {5, 7},
                                              {6, -3},  {7, 12}, {9, 0}, {20, 0}};
  for (const auto& [n, value] : ints) EXPECT_EQ(fields.IntField(n), value) << n;
  const std::pair<std::size_t, double> numbers[] = {{7, 12.3456}, {8, 1.5}, {4, 0.0}, {20, 0.0}};
  for (const auto& [n, value] : numbers) EXPECT_DOUBLE_EQ(fields.NumberField(n), value) << n;
}

TEST(ReplyFieldsTest, OnlyTheControlUserAtTheServerIsAccepted) {
  struct Case {
    std::string from;
    std::string server;
    std::string source;
    bool accepted;
  };
  const Case cases[] = {
      {"sip:tovrelbox@svc.example.net", "svc.example.net", "", true},
      {"sip:tovrelbox@svc.example.net:5060", "svc.example.net", "", true},
      {"<sip:tovrelbox@svc.example.net:5061;transport=udp>;tag=ab", "svc.example.net", "", true},
      {"\"Service\" <sip:tovrelbox@SVC.example.NET>", "svc.example.net", "", true},
      {"SIP:tovrelbox@svc.example.net", "svc.example.net", "", true},
      {"sip:tovrelbox@[::1]:5060", "::1", "", true},
      {"sip:tovrelbox@127.0.0.1:5060", "127.0.0.1", "127.0.0.1", true},
      // Forged or foreign senders.
      {"sip:tovrelbox@127.0.0.1:5060", "127.0.0.1", "10.0.0.9", false},
      {"sip:8001@svc.example.net", "svc.example.net", "", false},
      {"sip:Tovrelbox@svc.example.net", "svc.example.net", "", false},
      {"sip:tovrelbox2@svc.example.net", "svc.example.net", "", false},
      {"sip:xtovrelbox@svc.example.net", "svc.example.net", "", false},
      {"sip:tovrelbox:secret@svc.example.net", "svc.example.net", "", false},
      {"sip:tovrelbox@svc.example.net.evil.org", "svc.example.net", "", false},
      {"sip:tovrelbox@evil.org;x=svc.example.net", "svc.example.net", "", false},
      {"sips:tovrelbox@svc.example.net", "svc.example.net", "", false},
      {"tel:tovrelbox@svc.example.net", "svc.example.net", "", false},
      {"\"sip:tovrelbox@svc.example.net\" <sip:8001@svc.example.net>", "svc.example.net", "",
       false},
      {"<sip:tovrelbox@svc.example.net", "svc.example.net", "", false},
      {"sip:svc.example.net", "svc.example.net", "", false},
      {"", "svc.example.net", "", false},
      {"sip:tovrelbox@", "", "", false},
      {"sip:tovrelbox@svc.example.net", "", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsFromControlUser(c.from, c.server, c.source), c.accepted)
        << c.from << " server " << c.server << " source " << c.source;
  }
}

}  // namespace
