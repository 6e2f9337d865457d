/*
 * Tests the parsers for server reply bodies and the checks on who sent a message. ReplyFields
 * splits on commas, drops empty fields, numbers the rest from 1 and reads any index out of range,
 * including 0, as empty. SplitLoginReply counts from zero with a smaller cap. The address checks
 * and WithoutTrailingLineEnds are covered in the later tests.
 */
#include "session/reply_fields.h"

#include <gtest/gtest.h>

namespace {

TEST(ReplyFieldsTest, EmptyFieldsVanishAndLaterOnesMoveUp) {
  // Spaces inside a field are kept, and a body of only commas gives no fields.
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
    // Index 0 is always empty, so the keyword is field 1.
    EXPECT_EQ(fields[0], "") << body;
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(fields[i + 1], expected[i]) << body;
    // One past the last field reads as empty rather than failing.
    EXPECT_EQ(fields[expected.size() + 1], "") << body;
  }
}

TEST(ReplyFieldsTest, KeepsAtMost399Fields) {
  std::string body = "meetmestats";
  // 450 fields in all, the keyword plus 2 to 450. Fields beyond 399 are dropped, so field 399
  // holds "399" and field 400 reads empty.
  for (int i = 2; i <= 450; ++i) body += "," + std::to_string(i);
  const ReplyFields fields(body);
  EXPECT_EQ(fields.Count(), 399u);
  EXPECT_EQ(fields.Keyword(), "meetmestats");
  EXPECT_EQ(fields[399], "399");
  EXPECT_EQ(fields[400], "");
}

TEST(ReplyFieldsTest, TheLoginReplyKeepsAtMost20FieldsCountedFromZero) {
  std::string body;
  // "0,,1,,…,24,,": 25 values with empty fields between them.
  for (int i = 0; i < 25; ++i) body += std::to_string(i) + ",,";
  const std::vector<std::string> fields = SplitLoginReply(body);
  // Empty fields vanish here too, so the 20 kept are "0" to "19", not values mixed with blanks.
  ASSERT_EQ(fields.size(), 20u);
  EXPECT_EQ(fields.front(), "0");
  EXPECT_EQ(fields.back(), "19");
}

TEST(ReplyFieldsTest, NumbersReadAsTheirLeadingDigitsOrZero) {
  const ReplyFields fields("ping,120,,12ms,abc,  7,-3,12.3456,+1.5,99999999999");
  // Field 3 is "12ms" because the empty field vanished. Leading digits are read, leading spaces
  // and a minus sign are allowed, "abc" gives 0, a value past int range gives 0, and a missing
  // field gives 0.
  const std::pair<std::size_t, int> ints[] = {{2, 120}, {3, 12}, {4, 0}, {5, 7}, {6, -3}, {7, 12}, {9, 0}, {20, 0}};
  for (const auto& [n, value] : ints) EXPECT_EQ(fields.IntField(n), value) << n;
  // NumberField accepts a leading plus and a fraction; "abc" and a missing field give 0.
  const std::pair<std::size_t, double> numbers[] = {{7, 12.3456}, {8, 1.5}, {4, 0.0}, {20, 0.0}};
  for (const auto& [n, value] : numbers) EXPECT_DOUBLE_EQ(fields.NumberField(n), value) << n;
}

TEST(ReplyFieldsTest, OnlyTheControlUserAtTheServerIsAccepted) {
  struct Case {
    std::string from;
    std::string server;
    bool accepted;
  };
  // The user must be exactly "tovrelbox", with case kept. The scheme "sip" may be in any case, the
  // host is compared without case, and port and parameters are ignored. sips, tel, a password, a
  // longer host, an unclosed angle bracket or an empty server are refused.
  const Case cases[] = {
      {"sip:tovrelbox@svc.example.net", "svc.example.net", true},
      {"sip:tovrelbox@svc.example.net:5060", "svc.example.net", true},
      {"<sip:tovrelbox@svc.example.net:5061;transport=udp>;tag=ab", "svc.example.net", true},
      {"\"Service\" <sip:tovrelbox@SVC.example.NET>", "svc.example.net", true},
      {"SIP:tovrelbox@svc.example.net", "svc.example.net", true},
      {"sip:tovrelbox@[::1]:5060", "::1", true},
      {"sip:tovrelbox@127.0.0.1:5060", "127.0.0.1", true},
      // Forged or foreign senders.
      {"sip:8001@svc.example.net", "svc.example.net", false},
      {"sip:Tovrelbox@svc.example.net", "svc.example.net", false},
      {"sip:tovrelbox2@svc.example.net", "svc.example.net", false},
      {"sip:xtovrelbox@svc.example.net", "svc.example.net", false},
      {"sip:tovrelbox:secret@svc.example.net", "svc.example.net", false},
      {"sip:tovrelbox@svc.example.net.evil.org", "svc.example.net", false},
      {"sip:tovrelbox@evil.org;x=svc.example.net", "svc.example.net", false},
      {"sips:tovrelbox@svc.example.net", "svc.example.net", false},
      {"tel:tovrelbox@svc.example.net", "svc.example.net", false},
      {"\"sip:tovrelbox@svc.example.net\" <sip:8001@svc.example.net>", "svc.example.net", false},
      {"<sip:tovrelbox@svc.example.net", "svc.example.net", false},
      {"sip:svc.example.net", "svc.example.net", false},
      {"", "svc.example.net", false},
      {"sip:tovrelbox@", "", false},
      {"sip:tovrelbox@svc.example.net", "", false},
  };
  // With no resolved addresses and the server name as the only source, these cases test the From
  // header alone.
  for (const Case& c : cases) {
    // A source the check accepts: the server's own address.
    EXPECT_EQ(IsFromControlUser(c.from, c.server, {}, {c.server}), c.accepted) << c.from << " server " << c.server;
  }
}

// The server "svc.example.net" at 10.0.0.5 (and 2001:db8::5), as the login
// resolved it; every address of the message's top Via must be the server's.
TEST(ReplyFieldsTest, EverySourceAddressMustBeTheServers) {
  using Addresses = std::vector<std::string>;
  struct Case {
    const char* from;
    Addresses sources;
    bool accepted;
  };
  // The addresses the server name resolved to. Every listed source must be one of them or the name
  // itself, so one foreign or empty source refuses the message.
  const Addresses server = {"10.0.0.5", "2001:db8::5"};
  const Case cases[] = {
      {"sip:tovrelbox@svc.example.net", {"10.0.0.5"}, true},
      {"sip:tovrelbox@svc.example.net", {"svc.example.net", "10.0.0.5"}, true},
      {"sip:tovrelbox@10.0.0.5", {"10.0.0.5"}, true},
      {"sip:tovrelbox@[2001:db8::5]", {"2001:db8:0:0:0:0:0:5"}, true},
      {"sip:tovrelbox@svc.example.net", {"SVC.Example.net", "10.0.0.5", "[2001:db8::5]"}, true},
      // A forger's own address stays among them, whatever it adds.
      {"sip:tovrelbox@svc.example.net", {"10.0.0.9", "10.0.0.5"}, false},
      {"sip:tovrelbox@svc.example.net", {"10.0.0.5", "10.0.0.9"}, false},
      {"sip:tovrelbox@svc.example.net", {"evil.org", "10.0.0.5"}, false},
      {"sip:tovrelbox@svc.example.net", {"10.0.0.5", ""}, false},
      {"sip:tovrelbox@svc.example.net", {"10.0.0.50"}, false},
      {"sip:tovrelbox@10.0.0.9", {"10.0.0.5"}, false},
      // No source known: refused.
      {"sip:tovrelbox@svc.example.net", {}, false},
  };
  for (const Case& c : cases) {
    std::string sources;
    for (const std::string& source : c.sources) sources += source + " ";
    EXPECT_EQ(IsFromControlUser(c.from, "svc.example.net", server, c.sources), c.accepted)
        << c.from << " sources " << sources;
  }
  // With no resolved addresses, the name matches only itself, so an IP source is refused while the
  // name itself is accepted.
  EXPECT_FALSE(IsFromControlUser("sip:tovrelbox@svc.example.net", "svc.example.net", {}, {"10.0.0.5"}))
      << "a name that did not resolve is only itself";
  EXPECT_TRUE(IsFromControlUser("sip:tovrelbox@svc.example.net", "svc.example.net", {}, {"svc.example.net"}));
}

// The datagram's source as the kernel saw it: one of the server's addresses
// and its SIP port, nothing else.
TEST(ReplyFieldsTest, TheSourceMustBeTheServersAddressAndSipPort) {
  struct Case {
    const char* host;
    int port;
    bool accepted;
  };
  // CameFromServerPort needs the source address among the server's addresses and the port exactly
  // equal to the SIP port passed, here 5070.
  const std::vector<std::string> server = {"10.0.0.5", "2001:db8::5"};
  // 5060 and 5071 miss the port, 0 and negative ports are refused, and the long IPv6 form still
  // matches.
  const Case cases[] = {
      {"10.0.0.5", 5070, true},  {"2001:db8:0:0::5", 5070, true}, {"10.0.0.5", 5060, false},
      {"10.0.0.5", 5071, false}, {"10.0.0.9", 5070, false},       {"", 5070, false},
      {"10.0.0.5", 0, false},    {"10.0.0.5", -5070, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CameFromServerPort(c.host, c.port, "svc.example.net", server, 5070), c.accepted)
        << c.host << ":" << c.port;
  }
  // As above, an unresolved name matches no address.
  EXPECT_FALSE(CameFromServerPort("10.0.0.5", 5070, "svc.example.net", {}, 5070))
      << "a name that did not resolve is only itself";
  // Even when the server is given as its own address, a SIP port of 0 never matches.
  EXPECT_FALSE(CameFromServerPort("10.0.0.5", 0, "10.0.0.5", {}, 0)) << "no port is no server";
}

TEST(ReplyFieldsTest, OnlyLineEndsAtTheEndOfABodyAreDropped) {
  // Only trailing CR and LF are removed; line ends inside the body and trailing spaces or tabs
  // stay.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"close\r\n", "close"},
      {"usermoney,66.60\r\n", "usermoney,66.60"},
      {"warning,a\r\nb\n\r\n\n", "warning,a\r\nb"},
      {"ping,120 \t\r\n", "ping,120 \t"},
      {"\r\n", ""},
      {"", ""},
      {std::string_view("addr,\0\r", 7), std::string_view("addr,\0", 6)},
  };
  // The last case gives explicit lengths, so its NUL byte is data: only the final CR is removed
  // and the NUL stays.
  for (const auto& [body, kept] : cases) EXPECT_EQ(WithoutTrailingLineEnds(body), kept);
}

}  // namespace
