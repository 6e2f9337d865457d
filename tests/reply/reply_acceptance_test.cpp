// Which MESSAGEs the dispatcher hears, and bodies of every shape.
#include <QString>
#include <ostream>
#include <string>

#include "pages/main_window_ids.h"
#include "resources/resource.h"
#include "session/session_state.h"
#include "tests/reply/reply_fixture.h"

namespace {

// One sender to try: the From header, the host the datagram came from (empty for none) and whether
// the reply should be acted on.
struct SenderCase {
  const char* from;
  const char* sourceHost;
  bool heard;
};

// Names each parameterised case by its From text in test output.
void PrintTo(const SenderCase& param, std::ostream* out) { *out << '"' << param.from << '"'; }

class SenderTest : public ReplyTest, public ::testing::WithParamInterface<SenderCase> {};

// A usermoney body is the probe: the balance moves from 1 to 99 only when the dispatcher accepts
// the sender.
TEST_P(SenderTest, OnlyTheControlUserAtTheServerIsHeard) {
  g_session.serverHost = "10.0.0.5";
  g_session.serverPort = "5060";
  g_session.balance = 1.0f;
  sip::PagerInfo message;
  message.from = GetParam().from;
  // An empty sourceHost leaves the Via and source fields unset, as for a message whose source the
  // engine did not report.
  if (*GetParam().sourceHost) {
    message.viaAddresses = {GetParam().sourceHost};
    message.sourceHost = GetParam().sourceHost;
    message.sourcePort = 5060;
  }
  message.body = "usermoney,99";
  on_pager(message);
  EXPECT_EQ(g_session.balance, GetParam().heard ? 99.0f : 1.0f);
}

// Angle brackets or a port in the From are accepted; another user, host, scheme or letter case, a
// source other than the server, or no source at all is not.
INSTANTIATE_TEST_SUITE_P(
    Senders, SenderTest,
    ::testing::Values(SenderCase{"sip:tovrelbox@10.0.0.5", "10.0.0.5", true},
                      SenderCase{"sip:tovrelbox@10.0.0.5", "", false},  // an unknown source
                      SenderCase{"sip:tovrelbox@10.0.0.5:5060", "10.0.0.5", true},
                      SenderCase{"<sip:tovrelbox@10.0.0.5>", "10.0.0.5", true},
                      SenderCase{"sip:mallory@10.0.0.5", "10.0.0.5", false},
                      SenderCase{"sip:tovrelbox@10.0.0.6", "10.0.0.6", false},
                      SenderCase{"sip:tovrelbox@10.0.0.5", "192.168.1.9", false},
                      SenderCase{"tel:tovrelbox@10.0.0.5", "", false},
                      SenderCase{"sip:TOVRELBOX@10.0.0.5", "", false}, SenderCase{"", "", false}));

// The server 10.0.0.5 registered to at port 5070: headers that name the
// server are not enough, the datagram must have come from its SIP port.
TEST_F(ReplyTest, OnlyTheServersSipPortAsTheTransportSawItIsHeard) {
  // Each row changes only the transport source while From and Via keep naming the server, so the
  // outcome depends on the source alone.
  struct Case {
    const char* name;
    const char* sourceHost;
    int sourcePort;
    bool heard;
  };
  const Case cases[] = {
      {"the server's SIP port", "10.0.0.5", 5070, true},
      {"another port of the server's address", "10.0.0.5", 5071, false},
      {"the port the From names", "10.0.0.5", 5060, false},
      {"the server's port on another host", "10.0.0.9", 5070, false},
      {"a source the engine could not tell", "", 0, false},
      {"an address without a port", "10.0.0.5", 0, false},
  };
  g_session.serverHost = "10.0.0.5";
  g_session.serverPort = "5070";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_session.balance = 1.0f;
    sip::PagerInfo message;
    // The From names port 5060 on purpose: the third row shows that a datagram from the port the
    // From names, rather than the registered 5070, is refused.
    message.from = "sip:tovrelbox@10.0.0.5:5060";
    message.viaAddresses = {"10.0.0.5"};
    message.sourceHost = c.sourceHost;
    message.sourcePort = c.sourcePort;
    message.body = "usermoney,99";
    on_pager(message);
    EXPECT_EQ(g_session.balance, c.heard ? 99.0f : 1.0f);
  }
}

TEST_F(ReplyTest, NothingIsHeardBeforeTheServerIsKnown) {
  g_session.balance = 1.0f;
  // With no server host in the session, even a well-formed usermoney body from the control user is
  // ignored.
  on_pager({"sip:tovrelbox@", "", "text/plain", "usermoney,99", {""}});
  EXPECT_EQ(g_session.balance, 1.0f);
}

// User agents commonly end a body with a line end; it belongs to no field.
TEST_F(ReplyTest, LineEndsAtTheEndOfTheBodyAreNoPartOfTheLastField) {
  // The trailing CR LF is stripped before the fields are split, so the label shows 66.60 with
  // nothing appended.
  Dispatch("usermoney,66.60\r\n");
  EXPECT_EQ(Text(windows_.main, IDC_MAIN_BALANCE), "余额: 66.60元");
  Dispatch("close\r\n");
  // Only the final line end goes: the warning keeps its inner newline, and the addr body keeps the
  // one inside its quoted attribute.
  Dispatch("warning,a\nb\r\n");
  // Closing and the warning box act through queued work, which must run before their effects can
  // be checked.
  RunQueued();
  EXPECT_EQ(windows_.closeRoads, 1);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "a\nb") << "a line end inside the body stays";
  const std::string list = "addr,<list><c n=\"a\r\nb\"/></list>";
  Dispatch(list + "\r\n");
  ASSERT_EQ(imports_.bodies.size(), 1u);
  // The import receives the whole body including its keyword, minus only the trailing line end.
  EXPECT_EQ(imports_.bodies[0], list);
}

TEST_F(ReplyTest, EmptyFieldsAreSkipped) {
  // Empty fields are dropped before reading, so after usermoney the next field read is 5, even
  // though four commas precede it.
  Dispatch(",usermoney,,,5,");
  EXPECT_FLOAT_EQ(g_session.balance, 5.0f);
}

TEST_F(ReplyTest, KeywordsCompareExactly) {
  // Each body breaks one rule: letter case, a missing comma, a leading space, an embedded NUL
  // (kept by the 12-byte length) or extra letters; none may set the balance or the label.
  const std::string bodies[] = {"USERMONEY,5", "usermoney5", " usermoney,5",
                                std::string("usermoney\0,5", 12), "usermoneyx,5"};
  for (const std::string& body : bodies) {
    Dispatch(body);
  }
  EXPECT_EQ(g_session.balance, 0.0f);
  EXPECT_EQ(Text(windows_.main, IDC_MAIN_BALANCE), "");
}

TEST_F(ReplyTest, BodiesWithoutFieldsChangeNothing) {
  for (const char* body : {"", ",", ",,,,", "\xFF\xFE"}) Dispatch(body);
  RunQueued();
  EXPECT_TRUE(sounds_.played.empty());
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_TRUE(imports_.bodies.empty());
  EXPECT_TRUE(windows_.login.messages.empty());
}

TEST_F(ReplyTest, LongBodiesAreReadUpToTheirLimit) {
  std::string body = "usermoney";
  // The body holds 450 values after the keyword; only the first, 1, is read as the balance however
  // long the body runs.
  for (int i = 1; i <= 450; ++i) body += "," + std::to_string(i);
  Dispatch(body);
  EXPECT_FLOAT_EQ(g_session.balance, 1.0f);
  // A keyword followed by 5000 empty fields still dispatches, and ping with no value then shows 0
  // ms.
  Dispatch("ping" + std::string(5000, ','));
  EXPECT_EQ(Text(windows_.phone, 1027), "网速: 极好(0ms)");
}

TEST_F(ReplyTest, MalformedTextIsShownAsValidText) {
  Dispatch("warning,\xFF\x81\xE6");
  Dispatch("userinfo,\x81,\xFF,\xC3");
  RunQueued();
  ASSERT_EQ(boxes_.shown.size(), 1u);
  // Invalid bytes must come out as valid text without U+FFFD, in the warning box and in the info
  // dialog's labels alike.
  EXPECT_FALSE(boxes_.shown[0].text.contains(QChar::ReplacementCharacter));
  EXPECT_FALSE(
      QString::fromStdString(Text(windows_.info, 1033)).contains(QChar::ReplacementCharacter));
  EXPECT_FALSE(
      QString::fromStdString(Text(windows_.info, 1035)).contains(QChar::ReplacementCharacter));
}

// DispatchWithout passes no windows, so every handler runs with its targets missing; the trailing
// numbered fields give handlers that read many fields enough to read.
TEST_F(ReplyTest, EveryKeywordWithNoWindowOpenPlaysOnlyTheSoundsThatNeedNone) {
  const char* keywords[] = {
      "addr",          "setbindphone",    "psad",          "userinfo",       "ping",
      "sendmsg",       "adlink",          "usermoney",     "callbacknotime", "meetmenotime",
      "softnotime",    "callbacknophone", "meetmenophone", "softnophone",    "callbacknomoney",
      "meetmenomoney", "softnomoney",     "softcallback",  "softlimit",      "softlock",
      "softmeetme",    "callbacklock",    "meetmelock",    "callbacklimit",  "meetmelimit",
      "startmeetme",   "meetmestats",     "callbackstats", "startcallback",  "userlogin",
      "close",
  };
  for (const char* keyword : keywords) {
    DispatchWithout(std::string(keyword) + ",ok,2,3,4,5,6,7,8,9,10,11");
  }
  RunQueued();
  // meetmenotime, meetmenophone and softlimit sound whatever is open.
  EXPECT_EQ(SoundIds(), (std::vector<int>{IDR_WAVE_ERROR, IDR_WAVE_ERROR, IDR_WAVE_ERROR}));
}

}  // namespace
