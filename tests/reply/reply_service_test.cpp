// The login result over the command channel and the service's notices.
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <ostream>
#include <string>

#include "app/login_dialog.h"
#include "app/private_messages.h"
#include "resources/resource.h"
#include "session/session_state.h"
#include "tests/reply/reply_fixture.h"
#include "tests/support/ready_bound.h"

using kivola::test::kReadyMs;

namespace {

// A login status word sent after "userlogin," and the text it should leave in the login window's
// status line.
struct LoginCase {
  const char* status;
  const char* text;
};

void PrintTo(const LoginCase& param, std::ostream* out) { *out << '"' << param.status << '"'; }

class UserLoginRefusalTest : public ReplyTest, public ::testing::WithParamInterface<LoginCase> {
 protected:
  // Puts the login window into its waiting state first, so the test can show that a refusal hides
  // the animation, shows the button again and disarms the time-out.
  void SetUp() override {
    ReplyTest::SetUp();
    // The login window as a login leaves it: busy, the time-out armed.
    windows_.login.ShowItem(IDC_LOGIN_BUTTON, false);
    windows_.login.ShowItem(IDC_LOGIN_ANIMATION, true);
    windows_.login.SetTimer(TIMER_LOGIN_TIMEOUT, kLoginTimeoutMs);
  }
};

TEST_P(UserLoginRefusalTest, ReturnsTheLoginWindowToIdle) {
  Dispatch(std::string("userlogin,") + GetParam().status);
  EXPECT_FALSE(windows_.login.IsTimerArmed(TIMER_LOGIN_TIMEOUT));
  EXPECT_EQ(Text(windows_.login, IDC_LOGIN_STATUS), GetParam().text);
  EXPECT_TRUE(windows_.login.IsItemVisible(IDC_LOGIN_BUTTON));
  EXPECT_FALSE(windows_.login.IsItemVisible(IDC_LOGIN_ANIMATION));
  EXPECT_EQ(SoundIds(), std::vector<int>{IDR_WAVE_ERROR});
  // Of these statuses only "systemclose" opens a page in the browser.
  EXPECT_EQ(browser_.opened.empty(), std::string(GetParam().status) != "systemclose");
}

INSTANTIATE_TEST_SUITE_P(Statuses, UserLoginRefusalTest,
                         ::testing::Values(LoginCase{"systemclose", "失败:系统关闭通知"},
                                           LoginCase{"loginin", "失败:账号已经登陆"},
                                           LoginCase{"infoerror0", "失败:用户信息错误"},
                                           LoginCase{"userlock", "帐号已被锁定,24小时后解锁"},
                                           LoginCase{"userupdate", "版本已过期,请访问网站升级"}));

// The fifth field is the server host. "localhost" is resolved off the GUI thread, so the test
// waits up to kReadyMs for resolvedHost to match before looking for the loopback address.
TEST_F(ReplyTest, UserLoginOkResolvesAServerNamedByAHostNameOffTheGuiThread) {
  Dispatch("userlogin,ok,8001,secret,localhost,5060,12.5,P1,skip,13900000000,(null)");
  EXPECT_EQ(g_session.serverHost, "localhost");
  ASSERT_TRUE(QTest::qWaitFor([] { return g_session.resolvedHost == "localhost"; }, kReadyMs));
  const auto& addresses = g_session.resolvedAddresses;
  EXPECT_NE(std::find(addresses.begin(), addresses.end(), "127.0.0.1"), addresses.end());
}

// "systemclose" opens exactly one link, and its path ends in systemclose.php.
TEST_F(ReplyTest, UserLoginSystemCloseOpensTheServicesNotice) {
  Dispatch("userlogin,systemclose");
  ASSERT_EQ(browser_.opened.size(), 1u);
  EXPECT_TRUE(browser_.opened[0].path().endsWith("/systemclose.php"));
}

// An unknown status disarms the time-out but keeps the status text already shown and plays no
// sound.
TEST_F(ReplyTest, UserLoginUnknownStatusOnlyStopsTheTimeout) {
  windows_.login.SetTimer(TIMER_LOGIN_TIMEOUT, kLoginTimeoutMs);
  windows_.login.SetItemText(IDC_LOGIN_STATUS, "正在访问服务器");
  Dispatch("userlogin,maybe");
  EXPECT_FALSE(windows_.login.IsTimerArmed(TIMER_LOGIN_TIMEOUT));
  EXPECT_EQ(Text(windows_.login, IDC_LOGIN_STATUS), "正在访问服务器");
  EXPECT_TRUE(sounds_.played.empty());
}

// Field order after "ok": user, password, host, port, balance, plan, a field not checked here,
// bound phone, voice channel. serverAddress joins host and port with a colon, and balance is the
// balance text parsed as a float.
TEST_F(ReplyTest, UserLoginOkStoresTheFieldsInTheirOrderBeforeTheAccountIsAdded) {
  Dispatch(
      "userlogin,ok,8001,secret,10.0.0.5,5060,12.5,P1,skip,13900000000,"
      "\xE8\xAF\xAD\xE9\x9F\xB3\xE9\x80\x9A\xE9\x81\x93\x30\x33");  // "语音通道03"
  EXPECT_EQ(g_session.sipUser, "8001");
  EXPECT_EQ(g_session.sipPassword, "secret");
  EXPECT_EQ(g_session.serverHost, "10.0.0.5");
  EXPECT_EQ(g_session.serverPort, "5060");
  EXPECT_EQ(g_session.serverAddress, "10.0.0.5:5060");
  EXPECT_EQ(g_session.balanceText, "12.5");
  EXPECT_FLOAT_EQ(g_session.balance, 12.5f);
  EXPECT_EQ(g_session.planCode, "P1");
  EXPECT_EQ(g_session.boundPhone, "13900000000");
  EXPECT_EQ(g_session.voiceChannel, "语音通道03");
  // The flag moves from "00" (set in SetUp) to "01" for this channel; the channel cases below give
  // "00" only for the 00 channel or "(null)".
  EXPECT_EQ(g_session.channelFlag, "01");
  EXPECT_EQ(Text(windows_.login, IDC_LOGIN_STATUS), "正在登陆服务器");
  EXPECT_TRUE(sounds_.played.empty());
  // WM_ADD_SIP_ACCOUNT arrives only after RunQueued. The window copies the session's sipUser at
  // that moment, which shows the fields were stored before the account is added.
  RunQueued();
  EXPECT_EQ(windows_.login.messages, std::vector<unsigned>{WM_ADD_SIP_ACCOUNT});
  EXPECT_EQ(windows_.login.sipUserAtAddAccount, "8001");
}

TEST_F(ReplyTest, UserLoginOkWhoseAccountCannotBeMadeEndsTheLoginAndKeepsTheSession) {
  // Each body fails to make an account: too few fields, a non-numeric port, a zero port, a host
  // with a space, a 100000-character host, and an 81-character user.
  const std::string cases[] = {
      "userlogin,ok",
      "userlogin,ok,8001,pw,10.0.0.9,port",
      "userlogin,ok,8001,pw,10.0.0.9,0",
      "userlogin,ok,8001,pw,evil host,5060",
      "userlogin,ok,8001,pw," + std::string(100000, 'a') + ",5060",
      "userlogin,ok," + std::string(81, 'u') + ",pw,10.0.0.9,5060",
  };
  // Set before the loop so that each case can show a failed reply writes nothing into the session.
  g_session.serverHost = "10.0.0.5";
  g_session.sipUser = "8000";
  for (const std::string& body : cases) {
    // Only the first 60 characters go into the trace, which keeps the 100000-character case
    // readable.
    SCOPED_TRACE(body.substr(0, 60));
    // The waiting state and the sound record are set again for each case, because the previous
    // case already returned the window to idle.
    windows_.login.ShowItem(IDC_LOGIN_BUTTON, false);
    windows_.login.ShowItem(IDC_LOGIN_ANIMATION, true);
    windows_.login.SetTimer(TIMER_LOGIN_TIMEOUT, kLoginTimeoutMs);
    sounds_.played.clear();
    Dispatch(body);
    RunQueued();
    EXPECT_EQ(Text(windows_.login, IDC_LOGIN_STATUS), "失败:服务器信息错误");
    EXPECT_TRUE(windows_.login.IsItemVisible(IDC_LOGIN_BUTTON));
    EXPECT_FALSE(windows_.login.IsItemVisible(IDC_LOGIN_ANIMATION));
    EXPECT_FALSE(windows_.login.IsTimerArmed(TIMER_LOGIN_TIMEOUT));
    EXPECT_EQ(SoundIds(), std::vector<int>{IDR_WAVE_ERROR});
    EXPECT_TRUE(windows_.login.messages.empty()) << "no account is added";
    EXPECT_EQ(g_session.serverHost, "10.0.0.5") << "the sender check's server stays";
    EXPECT_EQ(g_session.sipUser, "8000");
  }
}

struct ChannelCase {
  const char* tail;  // fields 10 and 11 as sent
  const char* channel;
  const char* flag;
};

void PrintTo(const ChannelCase& param, std::ostream* out) { *out << '"' << param.tail << '"'; }

class UserLoginChannelTest : public ReplyTest, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(UserLoginChannelTest, SetsTheVoiceChannelAndItsFlag) {
  // Fields 1 to 9 are fixed filler. "(null)" in field 11 gives the same result as the 00 channel,
  // and a missing field 11 leaves the channel empty while still setting flag "01".
  Dispatch(std::string("userlogin,ok,8001,pw,h,1,0,P,x,") + GetParam().tail);
  EXPECT_EQ(g_session.voiceChannel, GetParam().channel);
  EXPECT_EQ(g_session.channelFlag, GetParam().flag);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, UserLoginChannelTest,
    ::testing::Values(ChannelCase{"139,(null)", "语音通道00", "00"},
                      ChannelCase{"139,\xE8\xAF\xAD\xE9\x9F\xB3\xE9\x80\x9A\xE9\x81\x93\x30\x30", "语音通道00", "00"},
                      ChannelCase{"139,\xE8\xAF\xAD\xE9\x9F\xB3\xE9\x80\x9A\xE9\x81\x93\x30\x31", "语音通道01", "01"},
                      ChannelCase{"139", "", "01"}));

// With no windows at all the session fields are still stored, so storing them does not depend on
// the login window.
TEST_F(ReplyTest, UserLoginOkWithoutALoginWindowStillStoresTheSession) {
  DispatchWithout("userlogin,ok,8002,pw,10.0.0.6,5070");
  EXPECT_EQ(g_session.serverAddress, "10.0.0.6:5070");
}

TEST_F(ReplyTest, WarningShowsTheTextWithoutWaiting) {
  // The text after "warning," arrives in code page 936 and is shown converted; anything after the
  // next comma is not shown.
  Dispatch("warning,\xCF\xB5\xCD\xB3\xCE\xAC\xBB\xA4,ignored");  // "系统维护" in code page 936
  EXPECT_TRUE(boxes_.shown.empty()) << "the box waits for the event loop";
  RunQueued();
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text.toStdString(), "系统维护");
  // closeRoads counts calls to the closeByService callback that All() installs.
  EXPECT_EQ(windows_.closeRoads, 0);
}

// warningclose shows its box first and only then calls the close callback; both steps wait for
// RunQueued.
TEST_F(ReplyTest, WarningCloseTakesTheCloseRoadAfterTheBox) {
  Dispatch("warningclose,bye");
  EXPECT_EQ(windows_.closeRoads, 0);
  RunQueued();
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "bye");
  EXPECT_EQ(windows_.closeRoads, 1);
}

// "close" uses the same close callback as warningclose but shows no box.
TEST_F(ReplyTest, CloseTakesTheCloseRoadWithoutABox) {
  Dispatch("close");
  RunQueued();
  EXPECT_EQ(windows_.closeRoads, 1);
  EXPECT_TRUE(boxes_.shown.empty());
}

}  // namespace
