// The SMS page inside the main window, sending to the fake service over
// HTTP: the package check, the recipient and text rules, the answers, two
// sends in a row, the pick from the address book and the "sendmsg" reply.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include "pages/main_window_ids.h"
#include "app/reply_dispatcher.h"
#include "app/reply_windows.h"
#include "pages/account/main_fax.h"
#include "resources/resource.h"
#include "session/session_state.h"
#include "session/text_conversion.h"
#include "tests/pages/account_pages_fixture.h"
#include "tests/support/ready_bound.h"

using kivola::test::kReadyMs;

namespace {

using kivola::test::HttpRequest;

// Service setup for the tests that send: one account whose sip_user "u" is the value later
// expected in the uaid field. Tests that never call StartService run with no service at all, and
// the communication-fault test relies on that.
constexpr const char* kFixture = R"({
  "accounts": [{"username": "alice", "password": "pw", "sip_user": "u", "sip_password": "p"}],
  "sms_result_reply": false
})";

// Each test works on the SMS page of one main window, opened on demand and reused for every step
// of that test.
class MainFaxTest : public AccountPagesTest {
 protected:
  void SetUp() override {
    AccountPagesTest::SetUp();
    // One of the packages that may send. The first test overwrites it, and its third plan is a
    // shorter prefix of this code, so the page checks the whole code and not just its start.
    g_session.planCode = "全时标准";
  }

  // Reuses the open main window when there is one, so calls inside a loop keep the same page. It
  // then clicks the left-bar entry so the SMS page is the one shown.
  CMainFax& OpenSms() {
    CMain& main = main_ ? *main_ : OpenMain();
    ClickLeftBar(IDC_MAIN_LEFT_FAX);
    return main.m_mainFax;
  }

  // Writes both fields directly rather than through key events; the recipient goes in as the
  // combo's edit text, not as a chosen list entry.
  void Type(CMainFax& page, const QString& recipient, const QString& text) {
    page.m_comboRecipient->setEditText(recipient);
    page.m_editText->setPlainText(text);
  }

  QString Line(CMainFax& page) const { return page.m_staticMessage->text(); }

  // Looks only at the last sound played, so callers clear the list before the click they check.
  bool ErrorSounded() const {
    return !sounds_.played.empty() && sounds_.played.back().id == IDR_WAVE_ERROR;
  }

  // Rebuilt from the service's full request log on every call, so its size after each send is the
  // running total of SMS requests.
  std::vector<HttpRequest> SmsSent() {
    std::vector<HttpRequest> sent;
    for (const HttpRequest& request : service_.HttpRequests()) {
      if (request.path == "/service/softsendsms.php") sent.push_back(request);
    }
    return sent;
  }

  // Sends and waits for the page to show the answer.
  void SendAndWait(CMainFax& page) {
    // Emptied first so the wait below sees this send's answer; otherwise the previous answer left
    // on the line would end the wait at once.
    page.SetItemText(IDC_FAX_MESSAGE, QString());
    Click(page.Item(IDC_FAX_SEND));
    // On timeout the service's log is printed with the failure.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Line(page).isEmpty(); }, kReadyMs)) << service_.Log();
  }
};

// No service is started because the package refusal comes before anything is sent. The loop covers
// another code, no code, and a prefix of an allowed code.
TEST_F(MainFaxTest, OnlyTheTwoPackagesMaySend) {
  for (const char* plan : {"A01", "", "全时"}) {
    SCOPED_TRACE(plan);
    g_session.planCode = plan;
    CMainFax& page = OpenSms();
    // Recipient and text are left empty, yet the package refusal is what shows, so the package
    // check runs before the recipient and text checks.
    Type(page, "", "");
    sounds_.played.clear();
    Click(page.Item(IDC_FAX_SEND));
    EXPECT_EQ(Line(page), "您的套餐不允许使用短信");
    EXPECT_TRUE(ErrorSounded());
  }
}

TEST_F(MainFaxTest, TheRecipientRulesAndWhatIsSent) {
  ASSERT_NO_FATAL_FAILURE(StartService(kFixture));
  struct Case {
    const char* typed;
    const char* refusal;  // null: sent
    const char* sent;
  };
  // Traced through the cases: 7 characters are refused and 8 accepted. 12 are accepted but 13 are
  // refused even when they begin with "01", so the length is checked on the typed text before a
  // leading 0 is dropped from "013…" to send "13…". A leading 2 is refused, "020…" is sent
  // unchanged, and letters pass through unchecked.
  const Case cases[] = {
      {"", "请输入接收手机号码", nullptr},
      {"1380000", "手机号码格式错误", nullptr},
      {"0138000000012", "手机号码格式错误", nullptr},
      {"2380000000", "手机号码格式错误", nullptr},
      {"13800000", nullptr, "13800000"},
      {"013800000001", nullptr, "13800000001"},
      {"138000000012", nullptr, "138000000012"},
      {"02012345678", nullptr, "02012345678"},
      {"1abc5678", nullptr, "1abc5678"},
  };
  CMainFax& page = OpenSms();
  std::size_t sends = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Type(page, QString::fromUtf8(c.typed), "hello");
    sounds_.played.clear();
    if (c.refusal) {
      Click(page.Item(IDC_FAX_SEND));
      EXPECT_EQ(Line(page), QString::fromUtf8(c.refusal));
      EXPECT_TRUE(ErrorSounded());
      // A refusal moves focus to the recipient box; an editable combo may hold it in its inner
      // line edit, so either one counts.
      const QWidget* focused = main_->focusWidget();
      EXPECT_TRUE(focused == page.m_comboRecipient || focused == page.m_comboRecipient->lineEdit());
      continue;
    }
    SendAndWait(page);
    // Each accepted case adds exactly one request, and the phone field of that request is the one
    // compared.
    ASSERT_EQ(SmsSent().size(), ++sends);
    EXPECT_EQ(SmsSent().back().fields.at("phone"), QByteArray(c.sent));
  }
}

TEST_F(MainFaxTest, TheTextGoesInUtf8WithFullWidthCommasAndTheTokenBeside) {
  ASSERT_NO_FATAL_FAILURE(StartService(kFixture));
  CMainFax& page = OpenSms();
  // The text is typed with ASCII commas.
  Type(page, "13800000001", QStringLiteral("你好,明天见,ok"));
  SendAndWait(page);
  EXPECT_EQ(Line(page), "提交完毕");
  // The confirmation empties the recipient, ready for the next message.
  EXPECT_TRUE(page.m_comboRecipient->currentText().isEmpty());
  ASSERT_EQ(SmsSent().size(), 1u);
  const HttpRequest sent = SmsSent()[0];
  // The msg field carries the text as UTF-8 with each ASCII comma replaced by a full-width one.
  // The uaid field is the account's sip_user from kFixture, and g_smsText keeps the converted
  // text.
  EXPECT_EQ(sent.fields.at("msg"), QStringLiteral("你好，明天见，ok").toUtf8());
  EXPECT_EQ(sent.fields.at("uaid"), QByteArray("u"));
  EXPECT_EQ(g_smsText, "你好，明天见，ok");

  // With a valid recipient and no text, the text refusal shows at once and no request is made.
  Type(page, "13800000001", "");
  sounds_.played.clear();
  Click(page.Item(IDC_FAX_SEND));
  EXPECT_EQ(Line(page), "请输入短信内容");
  EXPECT_TRUE(ErrorSounded());
}

TEST_F(MainFaxTest, AnswersOtherThanTheConfirmationAreShownAsTheyCame) {
  ASSERT_NO_FATAL_FAILURE(StartService(kFixture));
  CMainFax& page = OpenSms();
  struct Case {
    QByteArray body;
    QString shown;
    bool recipientKept;
  };
  // Only an answer that starts with a UTF-8 byte order mark followed by the confirmation text
  // counts as success: it is replaced by the short done line and empties the recipient. The same
  // text without the mark is shown as it came and keeps the recipient. Another marked answer is
  // shown with the mark as a leading question mark.
  const Case cases[] = {
      {QStringLiteral("短信提交完成").toUtf8(), QStringLiteral("短信提交完成"), true},
      {"\xEF\xBB\xBF" + QStringLiteral("余额不足").toUtf8(), QStringLiteral("?余额不足"), true},
      {"\xEF\xBB\xBF" + QStringLiteral("短信提交完成").toUtf8(), QStringLiteral("提交完毕"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown.toStdString());
    // Sets the body the service answers at this path from now on, so each case sees its own
    // answer.
    service_.ScriptForm("/service/softsendsms.php", c.body);
    Type(page, "13800000001", "hi");
    SendAndWait(page);
    EXPECT_EQ(Line(page), c.shown);
    EXPECT_EQ(page.m_comboRecipient->currentText().isEmpty(), !c.recipientKept);
  }
}

// No service is started, so the request fails; the recipient is kept for another try.
TEST_F(MainFaxTest, NoAnswerIsACommunicationFault) {
  CMainFax& page = OpenSms();
  Type(page, "13800000001", "hi");
  SendAndWait(page);
  EXPECT_EQ(Line(page), "服务器通讯出现异常!");
  EXPECT_TRUE(ErrorSounded());
  EXPECT_EQ(page.m_comboRecipient->currentText(), "13800000001");
}

TEST_F(MainFaxTest, TwoQuickSendsCarryTheirOwnTexts) {
  ASSERT_NO_FATAL_FAILURE(StartService(kFixture));
  // Each answer is held back 300 ms, so the second click happens while the first send is still
  // waiting.
  service_.ScriptForm("/service/softsendsms.php", {}, {{"mode", "delay"}, {"delay_ms", 300}});
  CMainFax& page = OpenSms();
  Type(page, "13800000001", "first");
  Click(page.Item(IDC_FAX_SEND));
  // The fields change while the first send waits; each request must still carry the pair read at
  // its own click.
  Type(page, "13900000002", "second");
  Click(page.Item(IDC_FAX_SEND));
  ASSERT_TRUE(QTest::qWaitFor([&] { return SmsSent().size() == 2; }, kReadyMs)) << service_.Log();
  // A set is used because the two requests may arrive in either order.
  std::set<std::pair<QByteArray, QByteArray>> sent;
  for (const HttpRequest& request : SmsSent()) {
    sent.insert({request.fields.at("phone"), request.fields.at("msg")});
  }
  EXPECT_EQ(sent, (std::set<std::pair<QByteArray, QByteArray>>{{"13800000001", "first"},
                                                                 {"13900000002", "second"}}));
}

TEST_F(MainFaxTest, AnAnswerAfterTheWindowHasGoneIsDropped) {
  ASSERT_NO_FATAL_FAILURE(StartService(kFixture));
  service_.ScriptForm("/service/softsendsms.php", {}, {{"mode", "delay"}, {"delay_ms", 300}});
  CMainFax& page = OpenSms();
  Type(page, "13800000001", "hi");
  Click(page.Item(IDC_FAX_SEND));
  // The window and its page are destroyed while the answer is still delayed. Settle lets that
  // answer arrive with nowhere to go, and the test passes only if this does not crash and the
  // request was made.
  main_.reset();
  Settle();
  EXPECT_EQ(SmsSent().size(), 1u) << "it was sent; only its answer had nowhere to go";
}

TEST_F(MainFaxTest, TheTextTakesAtMost120BytesAndEnterBreaksTheLine) {
  CMainFax& page = OpenSms();
  page.m_editText->setFocus();
  // Each key press carries the character as its text with no key code, so the text box sees only
  // the character.
  const auto typeChinese = [&page](int count) {
    for (int i = 0; i < count; ++i) {
      // Typed one character at a time, as an input method delivers them.
      QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("短"));
      QApplication::sendEvent(page.m_editText, &key);
    }
  };
  // 70 are typed and 60 kept: at two bytes each, 60 characters fill the 120 bytes.
  typeChinese(70);
  EXPECT_EQ(page.m_editText->toPlainText(), QString(60, QChar(u'短')))
      << "120 bytes of code page 936: a Chinese character counts 2";
  page.m_editText->clear();
  // 59 characters are 118 bytes. Of "x短y", x brings the total to 119; the Chinese character would
  // make 121 and is dropped, and the y after it is dropped with it.
  typeChinese(59);
  page.m_editText->insertPlainText(QStringLiteral("x短y"));
  EXPECT_EQ(page.m_editText->toPlainText(), QString(59, QChar(u'短')) + "x")
      << "a paste past the end is cut at a whole character";
  // y makes exactly 120 bytes and is kept; z would make 121 and is refused.
  QTest::keyClicks(page.m_editText, "yz");
  EXPECT_EQ(page.m_editText->toPlainText(), QString(59, QChar(u'短')) + "xy");
  page.m_editText->clear();
  // The main window must be active for simulated key clicks to reach the focused text box.
  QApplication::setActiveWindow(main_.get());
  page.m_editText->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), page.m_editText);
  QTest::keyClicks(page.m_editText, "a");
  // Return breaks the line instead of sending, and the Escape below neither changes the text nor
  // hides the page.
  QTest::keyClick(page.m_editText, Qt::Key_Return);
  QTest::keyClicks(page.m_editText, "b");
  QTest::keyClick(page.m_editText, Qt::Key_Escape);
  EXPECT_EQ(page.m_editText->toPlainText(), "a\nb");
  EXPECT_TRUE(page.isVisible());
}

TEST_F(MainFaxTest, ThePickOfTheAddressBookIsClearedASecondLater) {
  CMainFax& page = OpenSms();
  ASSERT_EQ(page.m_comboRecipient->itemText(0), "从通讯录选择号码...");
  // Entry 0 is the address-book pick. The selection-change notification is sent by hand to run the
  // page's handler.
  page.m_comboRecipient->setCurrentIndex(0);
  page.SendCommand(IDC_FAX_RECIPIENT, platform::Notify::SelChange);
  // The address book opens in SMS mode, and the left bar moves its check from the SMS entry to the
  // address-book entry.
  EXPECT_EQ(g_session.addressBookMode, "sms");
  EXPECT_TRUE(main_->m_mainAddress.isVisible());
  EXPECT_TRUE(main_->IsItemChecked(IDC_MAIN_LEFT_ADDRESS));
  EXPECT_FALSE(main_->IsItemChecked(IDC_MAIN_LEFT_FAX));
  // One second later the timer wipes the pick's text from the box. Firing it by hand runs it at
  // once, and it disarms itself after one run.
  EXPECT_EQ(page.TimerInterval(TIMER_FAX_CLEAR_PICK), 1000);
  ASSERT_TRUE(page.FireTimer(TIMER_FAX_CLEAR_PICK));
  EXPECT_TRUE(page.m_comboRecipient->currentText().isEmpty());
  EXPECT_FALSE(page.IsTimerArmed(TIMER_FAX_CLEAR_PICK));
}

TEST_F(MainFaxTest, TheSendmsgReplyEmptiesTheRecipientAndShowsTheResult) {
  CMainFax& page = OpenSms();
  Type(page, "13800000001", "hi");
  // An ok reply shows success, empties the recipient and writes its third field into the main
  // window's balance line.
  DispatchServiceReply("sendmsg,ok,8.5", OpenReplyWindows());
  EXPECT_EQ(Line(page), "短信发送成功");
  EXPECT_TRUE(page.m_comboRecipient->currentText().isEmpty());
  EXPECT_EQ(main_->ItemText(IDC_MAIN_BALANCE), "余额: 8.5元");
  // A reply that is not ok leaves the status line as it was.
  DispatchServiceReply("sendmsg,fail", OpenReplyWindows());
  EXPECT_EQ(Line(page), "短信发送成功");
}

}  // namespace
