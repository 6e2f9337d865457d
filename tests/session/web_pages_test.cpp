/*
 * Checks how WebPages builds every page and form URL from two hosts, service and web, read from a
 * settings file in the current directory, falling back to built-in defaults. The fixture moves
 * each test into an empty temporary directory and snapshots the global session, restoring both on
 * teardown, so settings files and login fields written by one test do not reach another. Pages
 * that need a login append a token query carrying the SIP user and a token made by MakeWebToken
 * from the password and user.
 */
#include "session/web_pages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "session/md5.h"
#include "session/session_state.h"

namespace {

// Runs each test in a fresh current directory, where "service.ini" is read.
class WebPagesTest : public ::testing::Test {
 protected:
  // The temporary folder is created with the fixture, so its path exists here; ASSERT_TRUE stops
  // the test if the directory change fails, so it never reads or writes a settings file in the
  // previous directory.
  void SetUp() override {
    previous_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder_.path()));
    saved_ = g_session;
  }
  void TearDown() override {
    QDir::setCurrent(previous_);
    g_session = saved_;
  }
  // Each call truncates and rewrites the file, so a loop can try one value after another; the file
  // closes when QFile leaves scope, before WebPages reads it.
  static void WriteSettings(const QByteArray& text) {
    QFile file(QString::fromLatin1(WebPages::kSettingsFile));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }

  QTemporaryDir folder_;
  QString previous_;
  SessionState saved_;
};

TEST_F(WebPagesTest, WithoutSettingsThePlaceholdersApply) {
  EXPECT_EQ(WebPages::ServiceHost(), WebPages::kDefaultServiceHost);
  EXPECT_EQ(WebPages::WebHost(), WebPages::kDefaultWebHost);
  EXPECT_EQ(WebPages::LoginForm(), std::string(WebPages::kDefaultServiceHost) + "/service/sipualogin.php");
}

// A value is cut down to a lowercase scheme, host and port, and http is assumed when no scheme is
// given; any other scheme, or an empty value, falls back to the default service host.
TEST_F(WebPagesTest, HostSettingsAreReducedToSchemeHostAndPort) {
  const std::pair<QByteArray, std::string> cases[] = {
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"https://Svc.Example.net/some/path?q=1", "https://svc.example.net"},
      {"127.0.0.1:9000", "http://127.0.0.1:9000"},
      {"http://svc.example.net/", "http://svc.example.net"},
      {"ftp://svc.example.net", WebPages::kDefaultServiceHost},
      {"javascript:alert(1)", WebPages::kDefaultServiceHost},
      {"", WebPages::kDefaultServiceHost},
  };
  for (const auto& [value, host] : cases) {
    WriteSettings("[hosts]\nservice=" + value + "\n");
    EXPECT_EQ(WebPages::ServiceHost(), host) << value.constData();
  }
}

TEST_F(WebPagesTest, EveryPageOnItsHost) {
  WriteSettings("[hosts]\nservice=http://127.0.0.1:8080\nweb=https://web.example.net:8443\n");
  g_session.sipUser = "8001";
  g_session.sipPassword = "pw";
  const std::string service = "http://127.0.0.1:8080/";
  const std::string web = "https://web.example.net:8443/";
  const std::string token = "&uaid=8001&pass=" + MakeWebToken("pw", "8001");

  const std::pair<std::function<std::string()>, std::string> cases[] = {
      {WebPages::Registration, web + "zhuche.php"},
      {WebPages::Website, web},
      {WebPages::RecoverPassword, service + "get_password.php"},
      {WebPages::InfoEditPassword, web + "softlogin.php?type=editpass" + token},
      {WebPages::InfoPasswordProtection, web + "softlogin.php?type=passqf" + token},
      {WebPages::InfoAccountList, web + "softlogin.php?type=acctlist" + token},
      {WebPages::InfoCallRecords, web + "softlogin.php?type=cdrlist" + token},
      {WebPages::InfoAccount, web + "softlogin.php?type=acct" + token},
      {WebPages::TopUpAccount, service + "softlogin.php?type=acct" + token},
      {WebPages::ConferencePage, service + "softlogin.php?type=meetme" + token},
      {WebPages::CallRecordPage, service + "softlogin.php?type=cdrlist" + token},
      {WebPages::NewsPage, service + "softlogin.php?type=psad" + token},
      {WebPages::CustomerService, service + "kefu/kf.php?mod=client&cid=kivola"},
      {WebPages::MobilePage, service + "mobile.php"},
      {WebPages::SystemClosed, service + "systemclose.php"},
      {WebPages::LoginForm, service + "service/sipualogin.php"},
      {WebPages::AddressForm, service + "service/getaddress.php"},
      {WebPages::BindPhoneForm, service + "service/setbindphone.php"},
      {WebPages::SmsForm, service + "service/softsendsms.php"},
      {WebPages::TopUpForm, service + "softacctcard.php"},
      {WebPages::UserInfoForm, web + "service/getuserinfo.php"},
  };
  // Each page function reads the hosts and credentials when it is called, so the settings and
  // session set above apply to every case.
  for (const auto& [page, url] : cases) EXPECT_EQ(page(), url);
}

// The user is percent-encoded, '&' and '=' included, so it cannot add query fields; a Chinese user
// is encoded from its code page bytes, not from UTF-8.
TEST_F(WebPagesTest, TheTokenQueryEncodesTheUser) {
  EXPECT_EQ(WebPages::TokenQuery("acct", "a&b=c", "pw"),
            "type=acct&uaid=a%26b%3Dc&pass=" + MakeWebToken("pw", "a&b=c"));
  // In the code page the service reads, like the token's digest.
  EXPECT_EQ(WebPages::TokenQuery("acct", "张三", "pw"),
            "type=acct&uaid=%D5%C5%C8%FD&pass=" + MakeWebToken("pw", "张三"));
  // Before login the token is the digest of nothing.
  EXPECT_EQ(WebPages::TokenQuery("psad", "", ""), "type=psad&uaid=&pass=d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
