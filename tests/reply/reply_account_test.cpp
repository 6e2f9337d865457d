// Replies about the account: network speed, balance, account information,
// adverts, address list, binding, SMS result and news.
#include <QComboBox>
#include <ostream>
#include <string>

#include "pages/main_window_ids.h"
#include "app/private_messages.h"
#include "session/session_state.h"
#include "tests/reply/reply_fixture.h"

namespace {

// A delay field and the network-speed line item 1027 of the phone window should show for it.
struct PingCase {
  const char* delay;
  const char* line;
};

void PrintTo(const PingCase& param, std::ostream* out) { *out << '"' << param.delay << '"'; }

class PingTest : public ReplyTest, public ::testing::WithParamInterface<PingCase> {};

TEST_P(PingTest, ShowsTheDelayWithItsWord) {
  Dispatch(std::string("ping,") + GetParam().delay);
  EXPECT_EQ(Text(windows_.phone, 1027), GetParam().line);
}

// The bands: up to 100 ms, 101 to 150, 151 to 200, 201 to 300 and above 300 each get their own
// word, and a delay that does not parse shows as 0 ms.
INSTANTIATE_TEST_SUITE_P(
    Words, PingTest,
    ::testing::Values(PingCase{"100", "网速: 极好(100ms)"}, PingCase{"101", "网速: 很好(101ms)"},
                      PingCase{"120", "网速: 很好(120ms)"}, PingCase{"150", "网速: 很好(150ms)"},
                      PingCase{"151", "网速: 稍好(151ms)"}, PingCase{"200", "网速: 稍好(200ms)"},
                      PingCase{"201", "网速: 稍差(201ms)"}, PingCase{"300", "网速: 稍差(300ms)"},
                      PingCase{"301", "网速: 很差(301ms)"}, PingCase{"x", "网速: 极好(0ms)"},
                      PingCase{"", "网速: 极好(0ms)"}));

// With a voice channel set, the 999 ms delay is not shown; a value from 80 to 139 is, and 2000
// tries must reach both ends, so the value varies between replies.
TEST_F(ReplyTest, PingWithAVoiceChannelShowsAValueFrom80To139) {
  g_session.channelFlag = "01";
  bool sawLow = false;
  bool sawHigh = false;
  for (int i = 0; i < 2000; ++i) {
    Dispatch("ping,999");
    int value = 0;
    char word[32] = {};
    const std::string line = Text(windows_.phone, 1027);
    // The scan splits the line into word and number; the word must follow the same 100 ms band as
    // above.
    ASSERT_EQ(std::sscanf(line.c_str(), "网速: %31[^(](%dms)", word, &value), 2) << line;
    ASSERT_GE(value, 80);
    ASSERT_LE(value, 139);
    EXPECT_STREQ(word, value <= 100 ? "极好" : "很好");
    sawLow = sawLow || value == 80;
    sawHigh = sawHigh || value == 139;
  }
  EXPECT_TRUE(sawLow && sawHigh) << "the whole range is reached";
}

TEST_F(ReplyTest, UserMoneyShowsTheBalanceAsReceived) {
  // The amount text is shown as received, all four decimals, and also parsed into the float
  // balance.
  Dispatch("usermoney,12.3456");
  EXPECT_FLOAT_EQ(g_session.balance, 12.3456f);
  EXPECT_EQ(Text(windows_.main, IDC_MAIN_BALANCE), "余额: 12.3456元");
}

TEST_F(ReplyTest, UserMoneyWithoutAValueReadsZero) {
  g_session.balance = 5.0f;
  // With no value field the balance becomes 0 while the label gets an empty amount, not a zero.
  Dispatch("usermoney");
  EXPECT_EQ(g_session.balance, 0.0f);
  EXPECT_EQ(Text(windows_.main, IDC_MAIN_BALANCE), "余额: 元");
}

TEST_F(ReplyTest, UserMoneyConvertsTheCodePageText) {
  Dispatch("usermoney,5\xD4\xAA");  // "5元" in code page 936
  // The converted text is shown verbatim, while the float parse takes only the leading number, 5.
  EXPECT_EQ(Text(windows_.main, IDC_MAIN_BALANCE), "余额: 5元元");
  EXPECT_FLOAT_EQ(g_session.balance, 5.0f);
}

// With the info dialog closed, userinfo updates the main window: the balance rounded to two
// decimals, 12.3456 to 12.35, and the plan field as sent, while the session keeps the unrounded
// value.
TEST_F(ReplyTest, UserInfoWithTheDialogClosedRoundsTheBalanceForTheMainWindow) {
  ReplyWindows windows = windows_.All();
  windows.info = nullptr;
  DispatchServiceReply("userinfo,bob,12.3456,VIP", windows);
  EXPECT_EQ(Text(windows_.main, IDC_MAIN_BALANCE), "余额: 12.35元");
  EXPECT_EQ(Text(windows_.main, IDC_MAIN_PLAN), "VIP");
  EXPECT_FLOAT_EQ(g_session.balance, 12.3456f);
  EXPECT_EQ(g_session.planCode, "VIP");
  EXPECT_EQ(Text(windows_.info, 1034), "");
}

// With the dialog open, the same reply fills its nine labels from 1033 on and leaves the main
// window's balance and the session balance untouched.
TEST_F(ReplyTest, UserInfoWithTheDialogOpenFillsOnlyItsLabels) {
  g_session.balance = 3.0f;
  windows_.main.SetItemText(IDC_MAIN_BALANCE, "余额: 3元");
  Dispatch(
      "userinfo,bob,12.3456,\xE9\x87\x91\xE5\x8D\xA1,2030-01-01,(null),10.0.0.1,"
      "2026-12-01 10:00,2020-05-05,8");
  // Field and label order differ: the ninth field, 8, fills the sixth label, so the last three
  // labels take fields six to eight.
  const char* expected[] = {
      "登陆名称:  bob",
      "账户金额:  12.35元",
      "套餐类型:  金卡",
      "过期时间:  2030-01-01",
      "密码安全:  没有保护",
      "会议最多人数:  8人",
      "上次登陆IP:  10.0.0.1",
      "上次登陆时间:  2026-12-01 10:00",
      "账户注册日期:  2020-05-05",
  };
  for (int i = 0; i < 9; ++i) EXPECT_EQ(Text(windows_.info, 1033 + i), expected[i]);
  EXPECT_EQ(Text(windows_.main, IDC_MAIN_BALANCE), "余额: 3元");
  EXPECT_EQ(g_session.balance, 3.0f);
}

TEST_F(ReplyTest, UserInfoPasswordProtectionAndMissingValues) {
  // Where (null) above read as no protection, yes reads as protected; a bare userinfo then leaves
  // text labels blank and shows the amount as 0.00.
  Dispatch("userinfo,bob,1,p,e,yes");
  EXPECT_EQ(Text(windows_.info, 1037), "密码安全:  已有保护");
  Dispatch("userinfo");
  EXPECT_EQ(Text(windows_.info, 1033), "登陆名称:  ");
  EXPECT_EQ(Text(windows_.info, 1034), "账户金额:  0.00元");
  EXPECT_EQ(Text(windows_.info, 1038), "会议最多人数:  人");
}

TEST_F(ReplyTest, AdLinkFillsTheFirstTenItemsAndDropsTheRest) {
  // Items split on | fill adItems[1] to [10], five t items then five a items; the eleventh and
  // twelfth are dropped, but adLinkRaw keeps the whole field.
  Dispatch("adlink,t1|t2|t3|t4|t5|a1|a2|a3|a4|a5|x11|x12");
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(g_session.adItems[i], "t" + std::to_string(i));
    EXPECT_EQ(g_session.adItems[i + 5], "a" + std::to_string(i));
  }
  EXPECT_EQ(g_session.adLinkRaw, "t1|t2|t3|t4|t5|a1|a2|a3|a4|a5|x11|x12");
}

TEST_F(ReplyTest, AdLinkWithFourItemsKeepsTheOthers) {
  for (int i = 1; i <= 10; ++i) g_session.adItems[i] = "old";
  // The empty item is skipped, not stored, so b lands in slot 2 and d in slot 4, and slots past
  // the last item keep their old values.
  Dispatch("adlink,\xE6\x96\xB0\xE9\x97\xBB||b|c|d");  // "新闻", an empty item, b, c, d
  EXPECT_EQ(g_session.adItems[1], "新闻");
  EXPECT_EQ(g_session.adItems[2], "b");
  EXPECT_EQ(g_session.adItems[4], "d");
  for (int i = 5; i <= 10; ++i) EXPECT_EQ(g_session.adItems[i], "old") << i;
}

TEST_F(ReplyTest, AdLinkWithMalformedUtf8HoldsValidText) {
  // Malformed bytes become question marks: slot 1 must survive a QString round trip unchanged,
  // still end in z and hold a ?, and the cut-off sequence still yields a non-empty slot 2.
  Dispatch("adlink,\xFF\xFEz|\xE6\x96");
  EXPECT_TRUE(QString::fromStdString(g_session.adItems[1]).toStdString() == g_session.adItems[1]);
  EXPECT_EQ(g_session.adItems[1].back(), 'z');
  EXPECT_NE(g_session.adItems[1].find('?'), std::string::npos);
  EXPECT_FALSE(g_session.adItems[2].empty());
}

TEST_F(ReplyTest, OnlyTheFirstAddressListIsImportedWithTheWholeBody) {
  // Commas inside the list must not split the body; the import gets it whole, and addrImported
  // then keeps a second addr from importing.
  const std::string first = "addr,<list><c n=\"a,b\"/>,,</list>";
  Dispatch(first);
  Dispatch("addr,<list/>");
  ASSERT_EQ(imports_.bodies.size(), 1u);
  EXPECT_EQ(imports_.bodies[0], first);
  EXPECT_TRUE(g_session.addrImported);
}

TEST_F(ReplyTest, SetBindPhoneOkBindsTheNumberAndClosesTheDialog) {
  // ok binds the number held in pendingBindPhone and closes the bind dialog through queued work.
  g_session.pendingBindPhone = "13800000000";
  Dispatch("setbindphone,ok");
  RunQueued();
  EXPECT_EQ(g_session.boundPhone, "13800000000");
  EXPECT_EQ(windows_.bind.closes, 1);
}

TEST_F(ReplyTest, SetBindPhoneOkWithTheDialogClosedStillBinds) {
  g_session.pendingBindPhone = "13800000000";
  // Without any window open, the binding still lands in the session.
  DispatchWithout("setbindphone,ok");
  EXPECT_EQ(g_session.boundPhone, "13800000000");
}

TEST_F(ReplyTest, SetBindPhoneOccupiedAndUnknownWords) {
  Dispatch("setbindphone,occupy");
  EXPECT_EQ(Text(windows_.bind, 1015), "您要绑定的手机已被占用!");
  g_session.pendingBindPhone = "139";
  // The word compares exactly: occupy shows its message in item 1015, while OK in capitals neither
  // binds nor closes.
  Dispatch("setbindphone,OK");
  RunQueued();
  EXPECT_EQ(g_session.boundPhone, "");
  EXPECT_EQ(windows_.bind.closes, 0);
}

TEST_F(ReplyTest, SendMsgOkEmptiesTheRecipientAndShowsTheBalance) {
  // On ok the recipient field 1004 is cleared, the result shows in 1015 and the third field
  // becomes the balance; a fail reply leaves the balance alone.
  windows_.fax.SetItemText(1004, "13800000000");
  Dispatch("sendmsg,ok,7.5");
  EXPECT_EQ(Text(windows_.fax, 1004), "");
  EXPECT_EQ(Text(windows_.fax, 1015), "短信发送成功");
  EXPECT_EQ(Text(windows_.main, IDC_MAIN_BALANCE), "余额: 7.5元");
  EXPECT_FLOAT_EQ(g_session.balance, 7.5f);
  Dispatch("sendmsg,fail,1");
  EXPECT_FLOAT_EQ(g_session.balance, 7.5f);
}

TEST_F(ReplyTest, EveryPsadAsksForOneMoreNewsPopup) {
  // Each psad posts its own WM_SHOW_NEWS_POPUP to the login window, none merged, once queued work
  // runs.
  Dispatch("psad");
  Dispatch("psad");
  RunQueued();
  EXPECT_EQ(windows_.login.messages,
            (std::vector<unsigned>{WM_SHOW_NEWS_POPUP, WM_SHOW_NEWS_POPUP}));
}

}  // namespace
