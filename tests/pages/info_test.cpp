// The account-information pop-up opened by the main window's account
// button: its own request to the fake service's information form, the
// labels it writes from full, short and malformed answers, its place, its
// links, and answers that come after it closed or for another dialog.
#include <QPointer>
#include <QScreen>
#include <QTest>

#include "pages/main_window_ids.h"
#include "pages/page_registry.h"
#include "app/reply_dispatcher.h"
#include "pages/account/info.h"
#include "session/md5.h"
#include "session/session_state.h"
#include "tests/pages/account_pages_fixture.h"

namespace {

constexpr const char* kFixture = R"json({
  "accounts": [{"username": "alice", "password": "密码", "sip_user": "u", "sip_password": "p",
                "balance": "12.5", "plan": "金卡", "expiry": "2030-01-01", "protection": "(null)",
                "last_ip": "10.0.0.1", "last_login": "2026-12-01 10:00", "registered": "2020-05-05",
                "meetme_size": "8"}]
})json";

constexpr const char* kInfoPath = "/service/getuserinfo.php";

// The labels in the order of their ids, each value behind its prefix.
std::vector<std::string> Shown(const std::string& login, const std::string& balance,
                               const std::string& plan = "", const std::string& expiry = "",
                               const std::string& protection = "", const std::string& size = "",
                               const std::string& ip = "", const std::string& last = "",
                               const std::string& registered = "") {
  return {"登陆名称:  " + login,      "账户金额:  " + balance + "元", "套餐类型:  " + plan,
          "过期时间:  " + expiry,     "密码安全:  " + protection,     "会议最多人数:  " + size + "人",
          "上次登陆IP:  " + ip,       "上次登陆时间:  " + last,       "账户注册日期:  " + registered};
}

class InfoTest : public AccountPagesTest {
 protected:
  void SetUp() override {
    AccountPagesTest::SetUp();
    // The information form's password field is taken from the session's login password, not from
    // the SIP password in the fixture. A later test changes this value so that a scripted answer
    // can tell the two dialogs' requests apart.
    g_session.loginPassword = "密码";
  }

  // The account button, clicked; the dialog it opened.
  CInfo& PressAccountButton() {
    Click(main_->Item(IDC_MAIN_ACCOUNT_INFO));
    EXPECT_NE(g_pages.info, nullptr);
    return *g_pages.info;
  }

  // Labels 1033 to 1041, in the order of their ids.
  static std::vector<std::string> Labels(const CInfo& info) {
    std::vector<std::string> labels;
    // This relies on the nine label ids being contiguous. The nine texts line up one to one with
    // the nine entries of Shown.
    for (int id = IDC_INFO_LOGIN_NAME; id <= IDC_INFO_REGISTERED; ++id) {
      labels.push_back(info.ItemText(id).toStdString());
    }
    return labels;
  }

};

// Two requests leave on one press: the service command below, carrying the SIP user and password,
// and the HTTP information form further down. The pop-up's top-left is expected 258 px left of and
// 130 px below the main window's frame.
TEST_F(InfoTest, TheAccountButtonOpensItBesideTheMainWindowAndAsksTwice) {
  ASSERT_NO_FATAL_FAILURE(StartService(kFixture));
  OpenMain();
  main_->move(300, 40);
  CInfo& info = PressAccountButton();
  EXPECT_TRUE(info.isVisible());
  EXPECT_EQ(info.windowTitle(), "账户基本信息");
  EXPECT_EQ(info.frameGeometry().topLeft(), main_->frameGeometry().topLeft() + QPoint(-258, 130));

  // The mark is placed from the dialog's right edge, 166 px in and 5 px down, so its place follows
  // the dialog's width.
  EXPECT_EQ(info.Item(IDC_INFO_MARK)->geometry().topLeft(),
            QPoint(info.width() - 166, 5));
  EXPECT_EQ(CommandsSent("getuserinfo"), (std::vector<std::string>{"getuserinfo,u,p"}));

  Settle();
  // The balance "12.5" from the fixture shows with two decimals. The meeting size, which the
  // answer carries last, shows in the sixth label.
  EXPECT_EQ(Labels(info), Shown("alice", "12.50", "金卡", "2030-01-01", "(null)", "8", "10.0.0.1",
                                "2026-12-01 10:00", "2020-05-05"))
      << service_.Log();
  const auto sent = service_.WaitForHttpRequest(
      [](const kivola::test::HttpRequest& r) { return r.path == kInfoPath; });
  ASSERT_TRUE(sent);
  // The form names the account by its login name, not by the SIP user the command used.
  EXPECT_EQ(sent->fields.at("username"), QByteArray("alice"));
  EXPECT_EQ(sent->fields.at("password"), QByteArray("\xC3\xDC\xC2\xEB")) << "密码 in code page 936";
  EXPECT_EQ(main_->ItemText(IDC_MAIN_BALANCE), "余额: 12.50元") << "the main window stays";
}

TEST_F(InfoTest, BesideAMainWindowAtTheScreensEdgeItStaysOnTheScreen) {
  OpenMain();
  const QRect work = main_->screen()->availableGeometry();
  main_->move(work.left(), work.top() + 40);
  // With the main window at the work area's left edge, the offset of -258 would leave the screen,
  // so x clamps to the edge. y still follows the offset: 40 + 130 gives 170.
  EXPECT_EQ(PressAccountButton().frameGeometry().topLeft(), work.topLeft() + QPoint(0, 170));
}

TEST_F(InfoTest, TheLabelsOfFullShortAndMalformedAnswers) {
  struct Case {
    const char* name;
    QByteArray answer;
    std::vector<std::string> labels;
  };
  // The answer's fields come as ok, login, balance, plan, expiry, protection, IP, last login,
  // registered, size. Extra fields are ignored. Empty fields are dropped before the rest are
  // assigned, so in the third case the non-empty fields shift: the non-numeric "abc" lands on the
  // balance and shows 0.00, and the bytes that are no text land on the plan and show "?". The
  // balance takes a leading number with its sign and exponent, so " -3.456e1x" gives -34.56.
  const Case cases[] = {
      {"full, behind a byte-order mark, with a field too many",
       "\xEF\xBB\xBFok,bob,12.5,\xE9\x87\x91\xE5\x8D\xA1,2030-01-01,(null),10.0.0.1,"
       "2026-12-01 10:00,2020-05-05,8,more",
       Shown("bob", "12.50", "金卡", "2030-01-01", "(null)", "8", "10.0.0.1", "2026-12-01 10:00",
             "2020-05-05")},
      {"short", "ok,bob", Shown("bob", "0.00")},
      {"empty fields shift, a balance that is no number, bytes that are no text",
       "ok,,b\xFFob,,abc,\xF0\x9F\x98\x80,-3.456e1x", Shown("b?ob", "0.00", "?", "-3.456e1x")},
      {"a balance with a sign and an exponent", "ok,bob, -3.456e1x", Shown("bob", "-34.56")},
      {"nothing", "", Shown("", "0.00")},
  };
  ASSERT_NO_FATAL_FAILURE(StartService(kFixture));
  OpenMain();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each press replaces the previous dialog, so every case reads a fresh dialog's labels.
    service_.ScriptForm(kInfoPath, c.answer);
    CInfo& info = PressAccountButton();
    Settle();
    EXPECT_EQ(Labels(info), c.labels);
  }
}

TEST_F(InfoTest, NoAnswerLeavesTheLabelsEmpty) {
  OpenMain();  // no service listens
  CInfo& info = PressAccountButton();
  Settle();
  // Unlike an empty answer, which still writes every prefix with 0.00, no answer leaves all nine
  // labels empty.
  for (const std::string& label : Labels(info)) EXPECT_EQ(label, "");
}

TEST_F(InfoTest, AnAnswerAfterTheDialogClosedIsDropped) {
  ASSERT_NO_FATAL_FAILURE(StartService(kFixture));
  OpenMain();
  QPointer<CInfo> info = &PressAccountButton();
  info->close();  // the caption's close button, before the answer came
  EXPECT_EQ(g_pages.info, nullptr);
  EXPECT_FALSE(info->isVisible());
  Settle();
  // The dialog is freed only once events run, not at close.
  EXPECT_TRUE(info.isNull()) << "freed once closed";

  // The command's reply now finds no dialog: it goes to the main window.
  DispatchServiceReply("userinfo,alice,12.3456,VIP", OpenReplyWindows());
  EXPECT_EQ(main_->ItemText(IDC_MAIN_BALANCE), "余额: 12.35元");
  EXPECT_EQ(main_->ItemText(IDC_MAIN_PLAN), "VIP");
}

TEST_F(InfoTest, AnAnswerReachesOnlyTheDialogThatAsked) {
  ASSERT_NO_FATAL_FAILURE(StartService(kFixture));
  // The second dialog's request gets no answer at all.
  service_.ScriptForm(kInfoPath, {}, {{"match", QJsonObject{{"password", "wrong"}}}, {"mode", "silent"}});
  OpenMain();
  QPointer<CInfo> first = &PressAccountButton();
  first->close();
  g_session.loginPassword = "wrong";
  CInfo& second = PressAccountButton();
  Settle();
  EXPECT_TRUE(first.isNull());
  // The first dialog's answer arrives after it closed and must not land in the second dialog.
  for (const std::string& label : Labels(second)) EXPECT_EQ(label, "") << "not the first's answer";
  EXPECT_EQ(service_.HttpRequests().size(), 3u) << "the list and both dialogs' requests";
}

TEST_F(InfoTest, PressingTheButtonAgainLeavesOneDialogTheNewOne) {
  OpenMain();
  QPointer<CInfo> first = &PressAccountButton();
  CInfo& second = PressAccountButton();
  // Unlike closing, a second press frees the first dialog at once, without Settle.
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(g_pages.info, &second);
  EXPECT_EQ(CommandsSent("getuserinfo"), (std::vector<std::string>{"getuserinfo,u,p", "getuserinfo,u,p"}));
}

TEST_F(InfoTest, EscAndEnterDoNotCloseIt) {
  OpenMain();
  CInfo& info = PressAccountButton();
  for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
    QTest::keyClick(&info, key);
    EXPECT_TRUE(info.isVisible()) << key;
  }
  EXPECT_EQ(g_pages.info, &info);
}

TEST_F(InfoTest, TheLinksOpenTheAccountPagesWithTheWebToken) {
  ASSERT_NO_FATAL_FAILURE(StartService(kFixture));
  OpenMain();
  CInfo& info = PressAccountButton();
  // The token is made from the SIP password and user. Each link builds the softlogin address from
  // the link's type, the SIP user and this token.
  const std::string token = MakeWebToken("p", "u");
  const std::pair<int, const char*> links[] = {
      {IDC_INFO_CHANGE_PASSWORD, "editpass"}, {IDC_INFO_SECURITY, "passqf"},
      {IDC_INFO_TOP_UP_RECORDS, "acctlist"},  {IDC_INFO_CALL_RECORDS, "cdrlist"},
      {IDC_INFO_ONLINE_TOP_UP, "acct"},
  };
  for (const auto& [id, type] : links) {
    Click(info.Item(id));
    ASSERT_FALSE(browser_.opened.empty()) << type;
    EXPECT_EQ(browser_.opened.back().toString().toStdString(),
              service_.HttpBase() + "/softlogin.php?type=" + type + "&uaid=u&pass=" + token);
    EXPECT_TRUE(info.isVisible()) << "the dialog stays open";
  }
  // Five clicks and five pages: each link opens exactly one page.
  EXPECT_EQ(browser_.opened.size(), 5u);
}

}  // namespace
