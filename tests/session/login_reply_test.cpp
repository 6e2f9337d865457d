// The login form's bytes and the checks on the account a login answer carries.
#include "session/login_reply.h"

#include <gtest/gtest.h>

#include <string>

#include "session/sip_account_fields.h"
#include "session/sip_login_reply.h"

namespace {

// LoginForm turns the UTF-8 name and password into code page 936 bytes. The expected strings are
// split after each escape because in a C++ literal "\xFDabc" would read a, b and c as more hex
// digits.
TEST(LoginFormTest, NameAndPasswordGoInCodePage936) {
  const HttpForm form = LoginForm("张三abc", "密码€1");
  ASSERT_EQ(form.size(), 3u);
  // The order is fixed: username, password, version.
  EXPECT_EQ(form[0], (std::pair<std::string, std::string>{"username",
                                                          "\xD5\xC5\xC8\xFD"
                                                          "abc"}));
  EXPECT_EQ(form[1], (std::pair<std::string, std::string>{"password",
                                                          "\xC3\xDC\xC2\xEB\x80"
                                                          "1"}));
  EXPECT_EQ(form[2], (std::pair<std::string, std::string>{"version", "2.1.2"}));
  EXPECT_EQ(EncodeForm(form), "username=%D5%C5%C8%FDabc&password=%C3%DC%C2%EB%801&version=2.1.2");
}

// IsServerHost and IsServerPort must never both accept the same text; digits alone only ever count
// as a port.
TEST(SipAccountFieldsTest, HostsAndPorts) {
  struct Case {
    std::string text;
    bool host;
    bool port;
  };
  // By this table, ports run 1 to 65535 with no sign or space. Dotted numbers need four parts of
  // at most 255. Host labels may not start or end with a hyphen, be empty or use an underscore or
  // non-ASCII byte, and a 63-byte label passes while 64 fails.
  const Case cases[] = {
      {"127.0.0.1", true, false},
      {"localhost", true, false},
      {"sip.example-1.net", true, false},
      {"5060", false, true},
      {"1", false, true},  // digits alone are no name, only a port
      {"h", true, false},
      {"65535", false, true},
      {"65536", false, false},
      {"0", false, false},
      {"", false, false},
      {"+5060", false, false},
      {"50 60", false, false},
      {"10.0.0.256", false, false},
      {"1.2.3", false, false},
      {"-a.b", false, false},
      {"a-.b", false, false},
      {"a..b", false, false},
      {"a.b.", false, false},
      {"a_b", false, false},
      {"a b", false, false},
      {"h\xC3\xA4st", false, false},
      {"host:5060", false, false},
      {"[::1]", false, false},
      {"<sip:x>", false, false},
      {std::string(63, 'a') + ".b", true, false},
      {std::string(64, 'a') + ".b", false, false},
      {std::string(100000, 'a'), false, false},
  };
  for (const Case& c : cases) {
    // Only the first 80 characters are printed, so a failure on the 100000-byte case stays
    // readable.
    EXPECT_EQ(IsServerHost(c.text), c.host) << c.text.substr(0, 80);
    EXPECT_EQ(IsServerPort(c.text), c.port) << c.text.substr(0, 80);
  }
}

TEST(SipAccountFieldsTest, TheAccountsTextsStayWithinTheirLengths) {
  // "<sip:" user "@" host ":" port ">" and "sip:" host ":" port hold 80 each.
  const std::string host60(60, 'h');
  struct Case {
    std::string host;
    std::string port;
    std::string user;
    std::string password;
    bool usable;
  };
  // The password limit of 30 bytes is counted after conversion to code page 936, two bytes per
  // Chinese character: 15 + 2 = 17 passes, 15 + 8 × 2 = 31 fails. An empty user is refused but an
  // empty password is not.
  const Case cases[] = {
      {"127.0.0.1", "5060", "60001", "s1p-demo", true},
      {"127.0.0.1", "5060", "", "pw", false},
      {"127.0.0.1", "5060", "60001", "", true},
      {"127.0.0.1", "5060", "60001", std::string(30, 'p'), true},
      {"127.0.0.1", "5060", "60001", std::string(31, 'p'), false},
      {"127.0.0.1", "5060", "60001", std::string(15, 'p') + "码", true},             // 17 bytes
      {"127.0.0.1", "5060", "u", std::string(15, 'p') + "码码码码码码码码", false},  // 31 bytes
      {host60, "5060", std::string(8, 'u'), "pw", true},                             // id: 5 + 8 + 1 + 65 + 1 = 80
      {host60, "5060", std::string(9, 'u'), "pw", false},                            // 81
      {std::string(71, 'h'), "5060", "u", "pw", false},                              // registrar: 4 + 76 = 80, id 84
      {"127.0.0.1", "abc", "60001", "pw", false},
      {"", "5060", "60001", "pw", false},
  };
  // Port "abc" and an empty host are refused even though every length fits.
  for (const Case& c : cases) {
    EXPECT_EQ(IsUsableSipAccount(c.host, c.port, c.user, c.password), c.usable)
        << c.host << ":" << c.port << " " << c.user << " " << c.password;
  }
}

// The HTTP login reply is read from a comma-separated body: a body with only a status and text, or
// a port with a leading letter, gives an unusable account.
TEST(SipAccountFieldsTest, BothLoginAnswersAreChecked) {
  EXPECT_TRUE(IsUsableSipAccount(ParseHttpLoginReply("1,ok,127.0.0.1,5060,60001,pw,1,A,x,1")));
  EXPECT_FALSE(IsUsableSipAccount(ParseHttpLoginReply("1,ok")));
  EXPECT_FALSE(IsUsableSipAccount(ParseHttpLoginReply("1,ok,127.0.0.1,x5060,60001,pw")));
  // The SIP login reply comes from ReplyFields, with port 0 refused as in the table above.
  EXPECT_TRUE(IsUsableSipAccount(ParseSipLoginReply(ReplyFields("userlogin,ok,60001,pw,h,5060"))));
  EXPECT_FALSE(IsUsableSipAccount(ParseSipLoginReply(ReplyFields("userlogin,ok"))));
  EXPECT_FALSE(IsUsableSipAccount(ParseSipLoginReply(ReplyFields("userlogin,ok,60001,pw,h,0"))));
}

}  // namespace
