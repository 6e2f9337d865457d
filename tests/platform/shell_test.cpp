/*
 * Checks that OpenUrlInBrowser hands on only http and https addresses that have a host, in any
 * letter case and with surrounding spaces, and refuses other schemes, bare host names, paths and
 * empty input. A RecordingUrlOpener in scope collects what would have been opened, so each case
 * checks both the return value and that exactly one or no address was recorded, and that a query
 * string is passed on unchanged.
 */
#include "platform/web/shell.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Shell, OpensOnlyWebAddresses) {
  struct Case {
    const char* url;
    bool opened;
  };
  const Case cases[] = {
      {"http://www.example.com/zhuche.php", true},
      {"http://www.example.com", true},
      {"https://svc.example.com:8443/softlogin.php?type=acct&uaid=8001&pass=0123abcd", true},
      {"HTTPS://WWW.EXAMPLE.COM/", true},
      {"  http://www.example.com/get_password.php  ", true},
      {"http://ad.example.com/促销.html", true},
      {"", false},
      {"www.example.com", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://files.example.com/", false},
      {"mailto:someone@example.com", false},
      {"/usr/bin/xterm", false},
      {"http://", false},
      {"IEXPLORE", false},
  };
  for (const Case& c : cases) {
    RecordingUrlOpener opener;
    EXPECT_EQ(OpenUrlInBrowser(QString::fromUtf8(c.url)), c.opened) << c.url;
    EXPECT_EQ(opener.opened.size(), c.opened ? 1u : 0u) << c.url;
  }
}

TEST(Shell, PassesTheAddressOnUnchanged) {
  RecordingUrlOpener opener;
  const QString url = QStringLiteral("http://svc.example.com/softlogin.php?type=cdrlist&uaid=8001&pass=ab12");
  ASSERT_TRUE(OpenUrlInBrowser(url));
  ASSERT_EQ(opener.opened.size(), 1u);
  EXPECT_EQ(opener.opened[0].toString(), url);
}

}  // namespace
}  // namespace platform
