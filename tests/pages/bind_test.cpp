// The mobile-binding pop-up opened from the callback page's link: binding
// over HTTP with the fake service's answers, a second submission while the
// first is on its way, unbinding with the "setbindphone" command, and
// answers that reach only the dialog that asked while it is open.
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "pages/main_window_ids.h"
#include "pages/page_registry.h"
#include "app/reply_dispatcher.h"
#include "pages/account/bind.h"
#include "pages/calling/main_callback.h"
#include "resources/resource.h"
#include "session/session_state.h"
#include "tests/pages/account_pages_fixture.h"
#include "tests/support/user_input.h"

namespace {

// bob holds 13900000099 already.
constexpr const char* kFixture = R"({
  "accounts": [{"username": "alice", "password": "密码", "sip_user": "u", "sip_password": "p"},
               {"username": "bob", "password": "x", "bound_phone": "13900000099"}]
})";

constexpr const char* kBindPath = "/service/setbindphone.php";

// Builds on AccountPagesTest, whose fake service, recorded commands, sounds and main window the
// tests below use; each test opens its own dialog through the callback page's link.
class BindTest : public AccountPagesTest {
 protected:
  void SetUp() override {
    AccountPagesTest::SetUp();
    // alice's password in the fixture, so the fake service accepts her binding requests; the form
    // test checks that it travels in code page 936.
    g_session.loginPassword = "密码";
  }

  // The callback page's link "绑定手机", clicked; the dialog it opened.
  CBind& OpenBind() {
    // The link lives on the callback page, so that page is selected first; each call opens a new
    // dialog, and the one opened before it is destroyed, as the answer-routing test shows through
    // a QPointer.
    ClickLeftBar(IDC_MAIN_LEFT_CALLBACK);
    Click(main_->m_mainCallback.Item(IDC_CALLBACK_BIND_PHONE));
    EXPECT_NE(g_pages.bind, nullptr);
    return *g_pages.bind;
  }

  // Replaces the field's text, typed key by key, and presses "确 定".
  static void Submit(CBind& bind, const QString& typed) {
    // Typing key by key passes through the field's filter, so what reaches the dialog is what a
    // user could have entered: digits only, eleven at most.
    user_input::Retype(*bind.m_editPhone, typed);
    Click(bind.Item(IDC_BIND_OK));
  }

  // Every request answered, and the close request an answer queued run.
  static void Settle() { AccountPagesTest::Settle(3); }

  // Right after a submission this holds "正在同步提交!"; later it holds a refusal, or stays as it was
  // once the dialog has closed.
  static QString Message(const CBind& bind) { return bind.ItemText(IDC_BIND_MESSAGE); }

  // The own-number box's list on the callback page.
  QStringList OwnNumbers() const {
    // A confirmed binding refreshes this list, so reading it shows whether the answer reached the
    // callback page as well as the session.
    QComboBox* box = main_->m_mainCallback.m_comboOwnNumber;
    QStringList numbers;
    for (int i = 0; i < box->count(); ++i) numbers << box->itemText(i);
    return numbers;
  }

  // Only HTTP requests to the binding form count, in the order the fake service logged them;
  // unbinding goes out as a command line and never shows up here.
  std::vector<QByteArray> BindingsSent() {
    std::vector<QByteArray> numbers;
    for (const auto& request : service_.HttpRequests()) {
      if (request.path == kBindPath) numbers.push_back(request.fields.at("bindphone"));
    }
    return numbers;
  }
};

// "(null)" as the bound phone opens the dialog with an empty field and is rewritten to "" in the
// session; a real number is put in the field.
TEST_F(BindTest, ItOpensOverTheMainWindowWithTheBoundNumber) {
  g_session.boundPhone = "(null)";
  OpenMain();
  main_->move(300, 40);
  CBind& bind = OpenBind();
  EXPECT_TRUE(bind.isVisible());
  EXPECT_EQ(bind.windowTitle(), "绑定手机");
  EXPECT_EQ(bind.frameGeometry().topLeft(), main_->frameGeometry().topLeft() + QPoint(44, 130));
  EXPECT_EQ(bind.Item(IDC_BIND_MARK)->geometry().topLeft(), QPoint(bind.width() - 106, 5));
  EXPECT_EQ(bind.m_editPhone->text(), "");
  EXPECT_EQ(g_session.boundPhone, "") << "the service's word for none is no number";

  g_session.boundPhone = "13900000001";
  CBind& again = OpenBind();
  EXPECT_EQ(again.m_editPhone->text(), "13900000001");
  // Digits only, eleven at most.
  again.m_editPhone->clear();
  // '+' and the space are dropped and digits are kept until there are eleven:
  // 8,6,1,3,9,0,0,0,0,0,0 gives "86139000000", and "123" is cut off.
  QTest::keyClicks(again.m_editPhone, "+86 1390000000123");
  EXPECT_EQ(again.m_editPhone->text(), "86139000000");
}

// Each case binds once on a fresh dialog; only the service's own answer for a free number closes
// the dialog and sets the bound phone, so every other row leaves the session's number empty.
TEST_F(BindTest, TheAnswersOfTheBindingForm) {
  struct Case {
    const char* typed;
    QByteArray scripted;  // null: the service answers itself
    QJsonObject extra;
    const char* message;  // empty: the dialog closed
    const char* bound;
  };
  // The rows built with these bytes show that neither "error" nor "ok", with or without them and
  // with a trailing CRLF, counts as a confirmation.
  const QByteArray bom = "\xEF\xBB\xBF";
  const Case cases[] = {
      {"13900000099", {}, {}, "电话号码已被绑定!", ""},
      {"13900000002", bom + "error", {}, "与服务器通信失败!", ""},
      {"13900000002", "ok", {}, "与服务器通信失败!", ""},
      {"13900000002", bom + "ok\r\n", {}, "与服务器通信失败!", ""},
      {"13900000002", "", {{"mode", "status"}}, "与服务器通信异常!", ""},
      {"13900000002", {}, {{"mode", "silent"}}, "与服务器通信异常!", ""},
      {"13900000001", {}, {}, "", "13900000001"},
  };
  ASSERT_NO_FATAL_FAILURE(StartService(kFixture));
  OpenMain();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed + std::string(" ") + c.message);
    // Clearing the script first keeps one case's scripted answer from reaching the next; a case is
    // scripted only when it gives a body, even an empty one, or extra settings.
    service_.ScriptForm(kBindPath, {}, {});  // back to the service's own answers
    if (!c.scripted.isNull() || !c.extra.isEmpty()) service_.ScriptForm(kBindPath, c.scripted, c.extra);
    CBind& bind = OpenBind();
    Submit(bind, c.typed);
    EXPECT_EQ(Message(bind), "正在同步提交!");
    Settle();
    // A non-empty expected message means the dialog must still be open, and an empty one means it
    // has closed.
    EXPECT_EQ(bind.IsOpen(), *c.message != '\0');
    if (bind.IsOpen()) {
      EXPECT_EQ(Message(bind), c.message);
    }
    EXPECT_EQ(g_session.boundPhone, c.bound);
  }
  // Of all the cases only the last was confirmed, so the own-number list holds just that number.
  EXPECT_EQ(OwnNumbers(), QStringList{"13900000001"});
  const auto sent = service_.WaitForHttpRequest(
      [](const kivola::test::HttpRequest& r) { return r.path == kBindPath; });
  ASSERT_TRUE(sent);
  // Every binding request carries the same login, so whichever request is found, its username and
  // password fields can be checked.
  EXPECT_EQ(sent->fields.at("username"), QByteArray("alice"));
  EXPECT_EQ(sent->fields.at("password"), QByteArray("\xC3\xDC\xC2\xEB")) << "密码 in code page 936";
}

// A leading 0, ten digits or a leading 2 are each refused in the dialog with one error sound, and
// the dialog stays open for another try.
TEST_F(BindTest, ANumberThatIsNoMobileIsRefusedAndNothingSent) {
  ASSERT_NO_FATAL_FAILURE(StartService(kFixture));
  OpenMain();
  CBind& bind = OpenBind();
  for (const char* typed : {"03900000001", "1390000000", "23900000001"}) {
    SCOPED_TRACE(typed);
    // Cleared per number so that each refusal must play exactly one sound.
    sounds_.played.clear();
    Submit(bind, typed);
    EXPECT_EQ(Message(bind), "手机号码错误!");
    ASSERT_EQ(sounds_.played.size(), 1u);
    EXPECT_EQ(sounds_.played[0].id, IDR_WAVE_ERROR);
    EXPECT_TRUE(bind.IsOpen());
  }
  Settle();
  EXPECT_TRUE(BindingsSent().empty());
  EXPECT_TRUE(CommandsSent("setbindphone").empty());
}

TEST_F(BindTest, ASecondSubmissionWhileTheFirstIsOnItsWaySendsNothing) {
  ASSERT_NO_FATAL_FAILURE(StartService(kFixture));
  // The service takes its time, so the second press comes before its answer.
  service_.ScriptForm(kBindPath, {}, {{"delay_ms", 300}});
  OpenMain();
  CBind& bind = OpenBind();
  Submit(bind, "13900000001");
  Submit(bind, "13900000002");
  Submit(bind, "");
  EXPECT_EQ(Message(bind), "正在同步提交!");
  EXPECT_TRUE(bind.IsSubmitting());
  EXPECT_TRUE(CommandsSent("setbindphone").empty()) << "no unbinding either";
  Settle();
  // Only the first press reached the service, and its number is the one bound, even though the
  // field was empty by then.
  EXPECT_EQ(BindingsSent(), (std::vector<QByteArray>{"13900000001"}));
  EXPECT_EQ(g_session.boundPhone, "13900000001") << "the number the service confirmed";
  EXPECT_FALSE(bind.IsOpen());
}

// No service is started: unbinding goes out on the command channel, not over HTTP, and it is sent
// the same way whether the bound number is real or "(null)".
TEST_F(BindTest, AnEmptyFieldUnbindsWithTheCommandAndClosesAtOnce) {
  OpenMain();
  for (const char* bound : {"13900000001", "(null)"}) {
    SCOPED_TRACE(bound);
    g_session.boundPhone = bound;
    // Text typed into the own-number box before opening; refreshing the list after unbinding must
    // leave it in place.
    main_->m_mainCallback.m_comboOwnNumber->setEditText("13700000007");
    CBind& bind = OpenBind();
    Submit(bind, "");
    EXPECT_EQ(CommandsSent("setbindphone"), (std::vector<std::string>{"setbindphone,u,p,tovrel"}));
    // Cleared so the next round's check sees only its own command.
    commands_.lines.clear();
    EXPECT_EQ(g_session.boundPhone, "");
    EXPECT_EQ(g_session.pendingBindPhone, "");
    // The dialog closes through the event loop, so events are processed before the checks.
    QCoreApplication::processEvents();
    EXPECT_FALSE(bind.IsOpen());
    EXPECT_FALSE(bind.isVisible());
    EXPECT_TRUE(OwnNumbers().isEmpty());
    EXPECT_EQ(main_->m_mainCallback.m_comboOwnNumber->currentText(), "13700000007")
        << "what the subscriber typed stays";
  }
}

// The field opens holding the bound number; pressing OK with it unchanged closes the dialog and
// sends nothing.
TEST_F(BindTest, TheNumberBoundAlreadyClosesAndSendsNothing) {
  ASSERT_NO_FATAL_FAILURE(StartService(kFixture));
  g_session.boundPhone = "13900000001";
  OpenMain();
  CBind& bind = OpenBind();
  Click(bind.Item(IDC_BIND_OK));
  QCoreApplication::processEvents();
  EXPECT_FALSE(bind.IsOpen());
  Settle();
  EXPECT_TRUE(BindingsSent().empty());
  EXPECT_TRUE(CommandsSent("setbindphone").empty());
}

TEST_F(BindTest, AnAnswerReachesOnlyTheDialogThatAskedWhileItIsOpen) {
  ASSERT_NO_FATAL_FAILURE(StartService(kFixture));
  OpenMain();
  // Asked, then replaced by a new dialog before the answer.
  QPointer<CBind> first = &OpenBind();
  Submit(*first, "13900000001");
  CBind& second = OpenBind();
  EXPECT_TRUE(first.isNull());
  Settle();
  // The first dialog's confirmation still sets the session's number and the own numbers, but it
  // neither closes nor writes the new dialog.
  EXPECT_TRUE(second.IsOpen()) << "the confirmation was not the second dialog's";
  EXPECT_EQ(Message(second), "");
  EXPECT_EQ(g_session.boundPhone, "13900000001");
  EXPECT_EQ(OwnNumbers(), QStringList{"13900000001"});

  // Asked, then closed with its caption's button before the answer.
  Submit(second, "13900000002");
  // Closing before the answer does not stop the answer from updating the session and the callback
  // page.
  second.close();
  EXPECT_FALSE(second.IsOpen());
  Settle();
  EXPECT_EQ(g_session.boundPhone, "13900000002");
  EXPECT_EQ(OwnNumbers(), QStringList{"13900000002"});
  EXPECT_EQ(Message(second), "正在同步提交!") << "a closed dialog is not written";
}

// No service: the replies are fed straight to the dispatcher. "occupy" writes its text into the
// open dialog, and "ok" binds the pending number and closes the dialog.
TEST_F(BindTest, TheServicesRepliesReachTheOpenDialogOnly) {
  OpenMain();
  CBind& bind = OpenBind();
  DispatchServiceReply("setbindphone,occupy", OpenReplyWindows());
  EXPECT_EQ(Message(bind), "您要绑定的手机已被占用!");

  g_session.pendingBindPhone = "13900000003";
  DispatchServiceReply("setbindphone,ok", OpenReplyWindows());
  QCoreApplication::processEvents();
  EXPECT_FALSE(bind.IsOpen());
  EXPECT_EQ(g_session.boundPhone, "13900000003");
  EXPECT_EQ(OwnNumbers(), QStringList{"13900000003"}) << "its close refreshed the own numbers";

  // Cleared so that any later write to the closed dialog would show.
  bind.SetItemText(IDC_BIND_MESSAGE, QString());
  DispatchServiceReply("setbindphone,occupy", OpenReplyWindows());
  EXPECT_EQ(Message(bind), "") << "the closed dialog in the slot is left alone";
}

TEST_F(BindTest, EscAndEnterNeitherSubmitNorClose) {
  OpenMain();
  CBind& bind = OpenBind();
  bind.m_editPhone->setFocus();
  QTest::keyClicks(bind.m_editPhone, "139");
  // None of these keys may close the dialog or submit the three typed digits.
  for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
    QTest::keyClick(bind.m_editPhone, key);
    EXPECT_TRUE(bind.IsOpen()) << key;
  }
  EXPECT_EQ(Message(bind), "") << "nothing was submitted";
}

TEST_F(BindTest, TheNumberIsSubmittedFromTheKeyboard) {
  OpenMain();
  CBind& bind = OpenBind();
  // Only the phone field and the OK button take focus by Tab.
  EXPECT_EQ(user_input::TabOrder(bind, IDC_BIND_PHONE), (std::vector<int>{IDC_BIND_PHONE, IDC_BIND_OK}))
      << "the title mark is no stop";
  bind.m_editPhone->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(bind.m_editPhone, "0390000000");
  user_input::PressKey(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), bind.Item(IDC_BIND_OK));
  user_input::PressKey(Qt::Key_Enter);
  EXPECT_EQ(Message(bind), "") << "Enter submits nothing";
  // Space presses the focused button; "0390000000" is then refused, which shows the press reached
  // validation.
  user_input::PressKey(Qt::Key_Space);
  EXPECT_EQ(Message(bind), "手机号码错误!") << "Space pressed the button";
}

}  // namespace
