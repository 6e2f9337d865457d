// The top-up page inside the main window, against the fake service's card
// form: the empty-field checks, the answers as a table, the buttons while a
// request runs, and the online top-up page.
#include <QLineEdit>
#include <QTest>

#include "pages/account/main_acct.h"
#include "pages/main_window_ids.h"
#include "resources/resource.h"
#include "session/account_forms.h"
#include "session/md5.h"
#include "session/session_state.h"
#include "session/text_conversion.h"
#include "tests/pages/account_pages_fixture.h"
#include "tests/support/ready_bound.h"
#include "tests/support/user_input.h"

using kivola::test::kReadyMs;

namespace {

// Two cards: the first is valid and worth 50.00, the second is already used. The cases below
// charge the first card and so change this state.
constexpr const char* kFixture = R"({
  "accounts": [{"username": "alice", "password": "pw", "sip_user": "u", "sip_password": "p",
                "balance": "10.00"}],
  "cards": [{"number": "111111111111111111", "password": "pw1", "value": "50.00"},
            {"number": "222222222222222222", "password": "pw2", "used": true}]
})";

// Scripted answers must arrive in the service's own code page, so UTF-8 literals are converted to
// code page 936 bytes.
QByteArray Cp936(const char* utf8) { return QByteArray::fromStdString(Utf8ToCp936Bytes(utf8)); }

class MainAcctTest : public AccountPagesTest {
 protected:
  // Reuses a main window that is already open, or opens one. The top-up page is a member of the
  // main window, shown by its left-bar tab.
  CMainAcct& OpenTopUp() {
    CMain& main = main_ ? *main_ : OpenMain();
    ClickLeftBar(IDC_MAIN_LEFT_ACCT);
    return main.m_mainAcct;
  }

  // setText bypasses the edits' key filtering, which TheCardEditsTakeWhatTheCardHas tests on its
  // own.
  void Type(CMainAcct& page, const char* number, const char* password) {
    page.m_editCardNumber->setText(number);
    page.m_editCardPassword->setText(password);
  }

  QString Status(CMainAcct& page) const { return page.ItemText(IDC_ACCT_STATUS); }

  bool ErrorSounded() const { return sounds_.HasPlayed(IDR_WAVE_ERROR); }

  // Presses a button and waits for its answer.
  void Press(CMainAcct& page, int button) {
    // Cleared so that ErrorSounded reports only this press.
    sounds_.played.clear();
    Click(page.Item(button));
    // RequestRunning turns false both on an answer and on a communication fault.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.RequestRunning(); }, kReadyMs)) << service_.Log();
  }
};

TEST_F(MainAcctTest, EmptyFieldsAreRefusedBeforeAnyRequest) {
  CMainAcct& page = OpenTopUp();
  struct Case {
    const char* number;
    const char* password;
    const char* text;
    QLineEdit* CMainAcct::*focus;
  };
  // The number is checked before the password: with both fields empty, only the number's message
  // shows. The focus moves to the empty field.
  const Case cases[] = {
      {"", "", "请输入充值卡号码!", &CMainAcct::m_editCardNumber},
      {"", "pw", "请输入充值卡号码!", &CMainAcct::m_editCardNumber},
      {"123", "", "请输入充值卡密码!", &CMainAcct::m_editCardPassword},
  };
  for (const int button : {IDC_ACCT_CHECK, IDC_ACCT_CHARGE}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(button) + " " + c.text);
      Type(page, c.number, c.password);
      sounds_.played.clear();
      Click(page.Item(button));
      EXPECT_EQ(Status(page), QString::fromUtf8(c.text));
      EXPECT_TRUE(ErrorSounded());
      EXPECT_EQ(main_->focusWidget(), page.*c.focus);
      // No request starts, so the buttons stay usable.
      EXPECT_FALSE(page.RequestRunning());
    }
  }
}

TEST_F(MainAcctTest, TheCardEditsTakeWhatTheCardHas) {
  CMainAcct& page = OpenTopUp();
  page.m_editCardNumber->setFocus();
  // Letters are dropped and digits stop at 18. "12ab3456789012345678901" keeps 1 2 3 4 5 6 7 8 9 0
  // 1 2 3 4 5 6 7 8 and gives "123456789012345678".
  QTest::keyClicks(page.m_editCardNumber, "12ab3456789012345678901");
  EXPECT_EQ(page.m_editCardNumber->text(), "123456789012345678");
  page.m_editCardPassword->setFocus();
  // The password takes letters but stops at 10 characters.
  QTest::keyClicks(page.m_editCardPassword, "abcdefghijkl");
  EXPECT_EQ(page.m_editCardPassword->text(), "abcdefghij");
  EXPECT_EQ(page.m_editCardPassword->echoMode(), QLineEdit::Password);
}

TEST_F(MainAcctTest, TheServicesAnswersAsATable) {
  ASSERT_NO_FATAL_FAILURE(StartService(kFixture));
  CMainAcct& page = OpenTopUp();
  struct Case {
    int button;
    const char* number;
    const char* password;
    QByteArray scripted;  // null: the service's own answer
    QString status;
    bool errorSound;
    bool fieldsCleared;
  };
  // The expected text comes from CardAnswerText itself, so this case checks only that the page
  // runs a marked answer through it.
  const QByteArray bomDone = "\xEF\xBB\xBF" + Cp936("充值完成");
  // The order matters because the cases share the service's cards. Checking with a bad password
  // plays no sound, but charging does. A scripted answer, even one reporting completion, plays the
  // error sound and keeps the fields. Only the service's own success clears both fields. After
  // that, the same card answers "already used".
  const Case cases[] = {
      {IDC_ACCT_CHECK, "111111111111111111", "pw1", {}, "此卡有效,面值50.00元", false, false},
      {IDC_ACCT_CHECK, "111111111111111111", "bad", {}, "充值卡号码或密码错误", false, false},
      {IDC_ACCT_CHARGE, "111111111111111111", "bad", {}, "充值卡号码或密码错误", true, false},
      {IDC_ACCT_CHARGE, "222222222222222222", "pw2", {}, "此卡已被使用", true, false},
      {IDC_ACCT_CHARGE, "111111111111111111", "pw1", Cp936("充值完成\r\n"), "充值完成\r\n", true, false},
      {IDC_ACCT_CHARGE, "111111111111111111", "pw1", bomDone,
       QString::fromStdString(CardAnswerText(bomDone.toStdString())), true, false},
      {IDC_ACCT_CHARGE, "111111111111111111", "pw1", {}, "充值成功,请重启软件", false, true},
      {IDC_ACCT_CHARGE, "111111111111111111", "pw1", {}, "此卡已被使用", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status.toStdString());
    // The script serves one request only. The card is therefore not spent until the first
    // unscripted charge.
    if (!c.scripted.isNull()) service_.ScriptForm("/softacctcard.php", c.scripted, {{"times", 1}});
    Type(page, c.number, c.password);
    Press(page, c.button);
    EXPECT_EQ(Status(page), c.status);
    EXPECT_EQ(ErrorSounded(), c.errorSound);
    EXPECT_EQ(page.m_editCardNumber->text().isEmpty(), c.fieldsCleared);
    EXPECT_EQ(page.m_editCardPassword->text().isEmpty(), c.fieldsCleared);
  }
}

TEST_F(MainAcctTest, TheFormCarriesTheCardAsTypedBesideTheToken) {
  ASSERT_NO_FATAL_FAILURE(StartService(kFixture));
  CMainAcct& page = OpenTopUp();
  Type(page, "111111111111111111", "pw1");
  Press(page, IDC_ACCT_CHECK);
  const auto sent =
      service_.WaitForHttpRequest([](const kivola::test::HttpRequest& r) { return r.path == "/softacctcard.php"; });
  ASSERT_TRUE(sent);
  // The form carries the action, the SIP user, the web token, and the card number and password
  // exactly as typed.
  EXPECT_EQ(sent->fields.at("action"), QByteArray("check"));
  EXPECT_EQ(sent->fields.at("uaid"), QByteArray("u"));
  EXPECT_EQ(sent->fields.at("pass"), QByteArray::fromStdString(MakeWebToken("p", "u")));
  EXPECT_EQ(sent->fields.at("acctid"), QByteArray("111111111111111111"));
  EXPECT_EQ(sent->fields.at("acctpass"), QByteArray("pw1"));
}

TEST_F(MainAcctTest, BothButtonsWaitWhileARequestRuns) {
  ASSERT_NO_FATAL_FAILURE(StartService(kFixture));
  // The delay keeps the request running long enough for the checks below.
  service_.ScriptForm("/softacctcard.php", {}, {{"mode", "delay"}, {"delay_ms", 400}});
  CMainAcct& page = OpenTopUp();
  Type(page, "111111111111111111", "pw1");
  Click(page.Item(IDC_ACCT_CHECK));
  EXPECT_EQ(Status(page), "正在进行充值卡检测..");
  EXPECT_FALSE(page.Item(IDC_ACCT_CHECK)->isEnabled());
  EXPECT_FALSE(page.Item(IDC_ACCT_CHARGE)->isEnabled());
  // SendCommand reaches the handler despite the disabled button. An unchanged status shows that
  // the page itself refuses a second request while one runs.
  page.SendCommand(IDC_ACCT_CHARGE, platform::Notify::Clicked);
  EXPECT_EQ(Status(page), "正在进行充值卡检测..") << "no second request starts";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page.RequestRunning(); }, kReadyMs));
  EXPECT_EQ(Status(page), "此卡有效,面值50.00元");
  EXPECT_TRUE(page.Item(IDC_ACCT_CHECK)->isEnabled());
  EXPECT_TRUE(page.Item(IDC_ACCT_CHARGE)->isEnabled());
  int cardRequests = 0;
  for (const auto& request : service_.HttpRequests()) cardRequests += request.path == "/softacctcard.php";
  EXPECT_EQ(cardRequests, 1);
}

// No service is started, so the request fails.
TEST_F(MainAcctTest, NoAnswerIsACommunicationFaultAndKeepsTheCard) {
  CMainAcct& page = OpenTopUp();
  for (const int button : {IDC_ACCT_CHECK, IDC_ACCT_CHARGE}) {
    Type(page, "111111111111111111", "pw1");
    Press(page, button);
    EXPECT_EQ(Status(page), "服务器通讯出现异常!");
    EXPECT_TRUE(ErrorSounded());
    // A failed request keeps the card in the fields for another try.
    EXPECT_EQ(page.m_editCardNumber->text(), "111111111111111111");
  }
}

TEST_F(MainAcctTest, TheLinkOpensTheOnlineTopUpPage) {
  CMainAcct& page = OpenTopUp();
  Click(page.Item(IDC_ACCT_ONLINE));
  ASSERT_EQ(browser_.opened.size(), 1u);
  // With no service started, the page's address base is the fixture's default.
  EXPECT_EQ(browser_.opened[0].toString().toStdString(),
            "http://127.0.0.1:9/softlogin.php?type=acct&uaid=u&pass=" + MakeWebToken("p", "u"));
}

TEST_F(MainAcctTest, ACardIsCheckedAndChargedFromTheKeyboard) {
  using user_input::PressKey;
  StartService(kFixture);
  CMainAcct& page = OpenTopUp();
  // The tab order runs number, password, check, charge, online link.
  EXPECT_EQ(user_input::TabOrder(page, IDC_ACCT_CARD_NUMBER),
            (std::vector<int>{IDC_ACCT_CARD_NUMBER, IDC_ACCT_CARD_PASSWORD, IDC_ACCT_CHECK, IDC_ACCT_CHARGE,
                              IDC_ACCT_ONLINE}))
      << "the title mark is no stop; the link is, last as in the template";
  page.m_editCardNumber->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(page.m_editCardNumber, "111111111111111111");
  PressKey(Qt::Key_Tab);
  QTest::keyClicks(page.m_editCardPassword, "pw1");
  PressKey(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), page.Item(IDC_ACCT_CHECK));
  // Return on the focused check button starts no request. Only Space presses it, as the next step
  // shows.
  PressKey(Qt::Key_Return);
  EXPECT_FALSE(page.RequestRunning()) << "Enter presses no button";

  PressKey(Qt::Key_Space);
  EXPECT_EQ(Status(page), "正在进行充值卡检测..");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page.RequestRunning(); }, kReadyMs)) << service_.Log();
  EXPECT_NE(Status(page), "正在进行充值卡检测..");
  // The focus comes back to the check button once the request ends and the buttons are enabled
  // again.
  EXPECT_EQ(QApplication::focusWidget(), page.Item(IDC_ACCT_CHECK)) << "the focus is back on the button";

  PressKey(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), page.Item(IDC_ACCT_CHARGE));
  PressKey(Qt::Key_Space);
  EXPECT_EQ(Status(page), "正在进行充值卡充值..");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page.RequestRunning(); }, kReadyMs)) << service_.Log();
  // The card is unused in this fixture, so the charge succeeds.
  EXPECT_EQ(Status(page), "充值成功,请重启软件");
}

}  // namespace
