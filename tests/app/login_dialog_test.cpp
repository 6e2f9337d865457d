// The login window: input checks, keys, the time-out, the check boxes and the
// saved logins in a real db.s3db.
#include <QAbstractButton>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include "pages/page_registry.h"
#include "platform/core/data_protection.h"
#include "resources/resource.h"
#include "session/database.h"
#include "session/session_state.h"
#include "tests/app/login_fixture.h"
#include "tests/support/ready_bound.h"
#include "tests/support/user_input.h"

namespace {

using LoginWindow = LoginFixture;

// Shortcuts to the window's name combo box and password field, looked up by control id.
QComboBox* Names(CMyOrvsoftDlg& w) { return w.Item<QComboBox>(IDC_LOGIN_NAME); }
QLineEdit* Password(CMyOrvsoftDlg& w) { return w.Item<QLineEdit>(IDC_LOGIN_PASSWORD); }

TEST_F(LoginWindow, InputChecksCountCodePageBytesAndStopAtTheFirstFailure) {
  struct Case {
    const char* name;
    const char* password;
    const char* status;  // nullptr: the login starts
  };
  // The cases follow the checks in order: empty name, empty password, name too short, then
  // password too short. Lengths count code-page bytes, so one Chinese character counts 2: with
  // these cases, 2 bytes fail and 3 pass, and "张a" or "码1" reach 3.
  const Case cases[] = {
      {"", "", "登陆名称必须输入"},
      {"abc", "", "登陆密码必须输入"},
      {"ab", "ab", "登陆名称格式错误"},
      {"张", "abc", "登陆名称格式错误"},  // one Chinese character is 2 bytes
      {"abc", "ab", "登陆密码必须格式错误"},
      {"abc", "码", "登陆密码必须格式错误"},
      {"张a", "abc", nullptr},
      {"abc", "码1", nullptr},
  };
  OpenWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.password);
    // Every case reuses one window, so the status, the time-out timer, the recorded sounds and the
    // session's name are reset first. Otherwise state left by one case could satisfy the next.
    window_->ShowIdle(QString());
    window_->KillTimer(TIMER_LOGIN_TIMEOUT);
    sounds_.played.clear();
    g_session.loginName.clear();
    Names(*window_)->setEditText(QString::fromUtf8(c.name));
    Password(*window_)->setText(QString::fromUtf8(c.password));
    window_->OnBnClickedLogin();
    // A failed check must leave the session's name empty, arm no timer, play the error sound and
    // keep what was typed.
    if (c.status) {
      EXPECT_EQ(window_->ItemText(IDC_LOGIN_STATUS), QString::fromUtf8(c.status));
      EXPECT_TRUE(LastSoundWasError());
      EXPECT_TRUE(g_session.loginName.empty());
      EXPECT_FALSE(window_->IsTimerArmed(TIMER_LOGIN_TIMEOUT));
      EXPECT_EQ(Names(*window_)->currentText(), QString::fromUtf8(c.name)) << "input kept";
    } else {
      EXPECT_EQ(window_->ItemText(IDC_LOGIN_STATUS), "正在访问服务器");
      EXPECT_EQ(g_session.loginName, c.name);
      EXPECT_EQ(g_session.loginPassword, c.password);
      EXPECT_EQ(window_->TimerInterval(TIMER_LOGIN_TIMEOUT), 20000);
      EXPECT_TRUE(window_->IsItemVisible(IDC_LOGIN_ANIMATION));
      EXPECT_FALSE(window_->IsItemVisible(IDC_LOGIN_BUTTON));
    }
  }
}

TEST_F(LoginWindow, TheTimeOutBringsTheButtonBackWithItsText) {
  OpenWindow();
  Names(*window_)->setEditText("demo");
  Password(*window_)->setText("demo123");
  window_->OnBnClickedLogin();
  // FireTimer reports whether the timer was armed. Firing it must restore the button, show the
  // failure status, play the error sound and disarm the timer.
  ASSERT_TRUE(window_->FireTimer(TIMER_LOGIN_TIMEOUT));
  EXPECT_EQ(window_->ItemText(IDC_LOGIN_STATUS), "失败:服务器通讯失败");
  EXPECT_TRUE(window_->IsItemVisible(IDC_LOGIN_BUTTON));
  EXPECT_FALSE(window_->IsItemVisible(IDC_LOGIN_ANIMATION));
  EXPECT_FALSE(window_->IsTimerArmed(TIMER_LOGIN_TIMEOUT)) << "one-shot";
  EXPECT_TRUE(LastSoundWasError());
}

TEST_F(LoginWindow, EscIsSwallowedAndEnterPressesLogin) {
  OpenWindow();
  // Key clicks reach the focused control only in the active window. Escape must leave the window
  // open, and Return runs the login, which stops at the empty-name check.
  QApplication::setActiveWindow(window_.get());
  Names(*window_)->setFocus();
  QTest::keyClick(Names(*window_), Qt::Key_Escape);
  EXPECT_TRUE(window_->isVisible());
  QTest::keyClick(Names(*window_), Qt::Key_Return);
  EXPECT_EQ(window_->ItemText(IDC_LOGIN_STATUS), "登陆名称必须输入");
}

TEST_F(LoginWindow, ASavedPasswordAlwaysImpliesASavedName) {
  OpenWindow();
  // Checking save-password alone turns on save-account as well, and unchecking save-account
  // afterwards clears both boxes.
  window_->Item<QAbstractButton>(IDC_LOGIN_SAVE_PASSWORD)->click();
  EXPECT_TRUE(window_->IsItemChecked(IDC_LOGIN_SAVE_ACCOUNT));
  EXPECT_TRUE(window_->IsItemChecked(IDC_LOGIN_SAVE_PASSWORD));
  window_->Item<QAbstractButton>(IDC_LOGIN_SAVE_ACCOUNT)->click();
  EXPECT_FALSE(window_->IsItemChecked(IDC_LOGIN_SAVE_ACCOUNT));
  EXPECT_FALSE(window_->IsItemChecked(IDC_LOGIN_SAVE_PASSWORD));
}

TEST_F(LoginWindow, SavedLoginsFillTheFieldsAndTheSelectionSwitchesThem) {
  const std::string protectedPassword = *platform::Protect("秘密pw");
  const char* insert = "INSERT INTO userlogin(username,userpass,saveuser,savepass,defaultuser) VALUES(?,?,?,?,?)";
  // The rows are a protected password, a plain-text one, a value that cannot be unprotected, and a
  // name with no saved password. Only zhang is marked default.
  Seed(insert, {"zhang", protectedPassword, "1", "1", "1"});
  Seed(insert, {"old", "plainpw", "1", "1", "0"});       // an older row: plain text
  Seed(insert, {"broken", "kvp1:AAAA", "1", "1", "0"});  // cannot be read back
  Seed(insert, {"nameonly", "*", "1", "0", "0"});
  OpenWindow();
  // The password comes just after the first frame.
  ASSERT_TRUE(QTest::qWaitFor([] { return !SavedPasswordsPending(); }, kivola::test::kReadyMs));

  // All four names are listed sorted, and the default row is selected with its password
  // unprotected into the field.
  EXPECT_EQ(Names(*window_)->count(), 4);
  EXPECT_EQ(Names(*window_)->itemText(0), "broken") << "the box is sorted";
  EXPECT_EQ(Names(*window_)->currentText(), "zhang");
  EXPECT_EQ(Password(*window_)->text(), "秘密pw");
  EXPECT_TRUE(window_->IsItemChecked(IDC_LOGIN_SAVE_ACCOUNT));
  EXPECT_TRUE(window_->IsItemChecked(IDC_LOGIN_SAVE_PASSWORD));

  struct Pick {
    const char* name;
    const char* password;
    bool passwordBox;
  };
  // Each pick selects a row and sends the selection-change notification that the window reacts to.
  // A plain-text password shows as stored; an unreadable value, or a row with savepass 0, leaves
  // the field empty and save-password unchecked.
  for (const Pick& pick : {Pick{"old", "plainpw", true}, Pick{"broken", "", false}, Pick{"nameonly", "", false}}) {
    SCOPED_TRACE(pick.name);
    Names(*window_)->setCurrentIndex(Names(*window_)->findText(pick.name));
    window_->SendCommand(IDC_LOGIN_NAME, platform::Notify::SelChange);
    EXPECT_EQ(Names(*window_)->currentText(), pick.name);
    EXPECT_EQ(Password(*window_)->text(), pick.password);
    EXPECT_TRUE(window_->IsItemChecked(IDC_LOGIN_SAVE_ACCOUNT));
    EXPECT_EQ(window_->IsItemChecked(IDC_LOGIN_SAVE_PASSWORD), pick.passwordBox);
  }
}

// The window as it first shows, before its first frame: the saved login's
// name and boxes, its password still protected.
class SavedPasswordWindow : public LoginFixture {
 protected:
  void SetUp() override {
    LoginFixture::SetUp();
    Seed("INSERT INTO userlogin(username,userpass,saveuser,savepass,defaultuser) VALUES('zhang',?,'1','1','1')",
         {*platform::Protect("秘密pw")});
    // The window is built without OpenWindow, so the event loop has not run and the saved password
    // is still unfilled.
    window_ = std::make_unique<CMyOrvsoftDlg>();
    window_->Create(nullptr);
    window_->show();
    ASSERT_EQ(Names(*window_)->currentText(), "zhang");
    ASSERT_TRUE(window_->IsItemChecked(IDC_LOGIN_SAVE_PASSWORD));
    ASSERT_TRUE(Password(*window_)->text().isEmpty()) << "read back only after the first frame";
  }
};

// A login pressed at this point must fetch the saved password itself and also put it into the
// field.
TEST_F(SavedPasswordWindow, ALoginPressedBeforeThePasswordCameUsesTheSavedOne) {
  window_->OnBnClickedLogin();
  EXPECT_EQ(g_session.loginPassword, "秘密pw");
  EXPECT_EQ(Password(*window_)->text(), "秘密pw");
  EXPECT_EQ(window_->ItemText(IDC_LOGIN_STATUS), "正在访问服务器");
}

TEST_F(SavedPasswordWindow, APasswordTypedBeforeItCameIsKept) {
  QApplication::setActiveWindow(window_.get());
  // The text is typed as key events before the saved password arrives; once it arrives, the typed
  // text must be kept.
  user_input::TypeText(*Password(*window_), QStringLiteral("mine"));
  ASSERT_TRUE(QTest::qWaitFor([] { return !SavedPasswordsPending(); }, kivola::test::kReadyMs));
  EXPECT_EQ(Password(*window_)->text(), "mine");
  window_->OnBnClickedLogin();
  EXPECT_EQ(g_session.loginPassword, "mine");
}

TEST_F(LoginWindow, SaveLoginFollowsTheCheckBoxes) {
  // Another user's row starts as the default. Saving the new login makes it the default and clears
  // the other row's flag.
  Seed(
      "INSERT INTO userlogin(username,userpass,saveuser,savepass,defaultuser) "
      "VALUES('other','*','1','0','1')");
  OpenWindow();
  g_session.loginName = "it's;me";  // stored exactly, never pasted into SQL
  g_session.loginPassword = "pw1";

  window_->CheckItem(IDC_LOGIN_SAVE_ACCOUNT, true);
  window_->CheckItem(IDC_LOGIN_SAVE_PASSWORD, false);
  window_->SaveLogin();
  EXPECT_EQ(UserloginRows(), (std::vector<std::string>{"other|1|0|0", "it's;me|1|0|1"}));

  window_->CheckItem(IDC_LOGIN_SAVE_PASSWORD, true);
  window_->SaveLogin();
  EXPECT_EQ(UserloginRows(), (std::vector<std::string>{"other|1|0|0", "it's;me|1|1|1"}));
  // The quote is doubled because this query writes the name into the SQL text literally.
  const auto stored = g_db.Prepare("SELECT userpass FROM userlogin WHERE username='it''s;me'");
  ASSERT_TRUE(stored->NextRow());
  const std::string userpass = stored->ColumnText(0);
  EXPECT_NE(userpass, "pw1") << "never stored in the clear";
  EXPECT_EQ(platform::Unprotect(userpass), "pw1");
  stored->NextRow();

  // Unchecking both boxes deletes this user's row and leaves the other row as it was.
  window_->CheckItem(IDC_LOGIN_SAVE_ACCOUNT, false);
  window_->CheckItem(IDC_LOGIN_SAVE_PASSWORD, false);
  window_->SaveLogin();
  EXPECT_EQ(UserloginRows(), (std::vector<std::string>{"other|1|0|0"}));
}

TEST_F(LoginWindow, DeleteInfoRemovesTheSavedRowAndTheCallRecordsOfThatName) {
  const char* insert = "INSERT INTO userlogin(username,userpass,saveuser,savepass,defaultuser) VALUES(?,'*','1','0',?)";
  // A name with a quote and a semicolon must be matched exactly. Its saved row and its call
  // records go, the rows for "keep" stay, the box empties and save-account is unchecked.
  Seed(insert, {"a'b;c", "1"});
  Seed(insert, {"keep", "0"});
  Seed("INSERT INTO usercdr(callphone,username,lx,calldate,calltype) VALUES('01012345678',?,'1','x','soft')",
       {"a'b;c"});
  Seed("INSERT INTO usercdr(callphone,username,lx,calldate,calltype) VALUES('01012345678','keep','1','x','soft')");
  OpenWindow();
  ASSERT_EQ(Names(*window_)->currentText(), "a'b;c");
  window_->SendCommand(IDC_LOGIN_DELETE_INFO, platform::Notify::Clicked);
  EXPECT_EQ(UserloginRows(), (std::vector<std::string>{"keep|1|0|0"}));
  const auto records = g_db.Prepare("SELECT username FROM usercdr");
  std::vector<std::string> owners;
  while (records->NextRow()) owners.push_back(records->ColumnText(0));
  EXPECT_EQ(owners, std::vector<std::string>{"keep"});
  EXPECT_EQ(Names(*window_)->count(), 1);
  EXPECT_TRUE(Names(*window_)->currentText().isEmpty());
  EXPECT_FALSE(window_->IsItemChecked(IDC_LOGIN_SAVE_ACCOUNT));
}

TEST_F(LoginWindow, LinksOpenTheirPagesOnTheConfiguredHosts) {
  OpenWindow();
  window_->SendCommand(IDC_LOGIN_REGISTER, platform::Notify::Clicked);
  window_->SendCommand(IDC_LOGIN_WEBSITE, platform::Notify::Clicked);
  window_->SendCommand(IDC_LOGIN_RECOVER_PASSWORD, platform::Notify::Clicked);
  // Every link opens the host written to service.ini by the fixture, with its own page appended.
  ASSERT_EQ(urls_.opened.size(), 3u);
  EXPECT_EQ(urls_.opened[0].toString(), "http://127.0.0.1:9/zhuche.php");
  EXPECT_EQ(urls_.opened[1].toString(), "http://127.0.0.1:9/");
  EXPECT_EQ(urls_.opened[2].toString(), "http://127.0.0.1:9/get_password.php");
}

TEST_F(LoginWindow, OpensTheDatabasesAndStartsTheAgentWithTheProgramsSettings) {
  // OpenWindow alone must register the window, create db.s3db, make the in-memory database accept
  // inserts, and start the engine with the program's agent string, 3 calls and a 16000 clock rate.
  OpenWindow();
  EXPECT_EQ(g_pages.loginDlg, window_.get());
  EXPECT_TRUE(g_session.hangUpDuofangWithCall);
  EXPECT_TRUE(QFile::exists("db.s3db")) << "a missing database is created";
  EXPECT_TRUE(g_memDb.ExecuteSql("INSERT INTO address(name,phone,username) VALUES('a','1','u')"));
  EXPECT_TRUE(engine_->running);
  EXPECT_EQ(engine_->config.userAgent, "KIVOLA 20110321");
  EXPECT_EQ(engine_->config.maxCalls, 3);
  EXPECT_EQ(engine_->config.clockRate, 16000);
  EXPECT_EQ(Password(*window_)->maxLength(), 25);
  // Placed against the right of the work area, raised 60 pixels from its middle.
  const QRect work = window_->screen()->availableGeometry();
  const QRect frame = window_->frameGeometry();
  // The right edge sits 220 pixels short of the work area's width. The top is half the free height
  // less 60; for example, a work area 1080 high and a 400-high frame give 280.
  EXPECT_EQ(frame.x() + frame.width(), work.width() - 220);
  EXPECT_EQ(frame.y(), (work.height() - frame.height()) / 2 - 60);
}

TEST_F(LoginWindow, ThePasswordTakesTwentyFiveBytesOfTheCodePage) {
  OpenWindow();
  QLineEdit& password = *Password(*window_);
  // Retyping 13 two-byte characters keeps 12, which is 24 bytes. Only one more byte fits, so of
  // "ab" only "a" is accepted.
  user_input::Retype(password, QString(13, QChar(u'码')));
  EXPECT_EQ(password.text(), QString(12, QChar(u'码'))) << "a Chinese character counts 2";
  user_input::TypeText(password, QStringLiteral("ab"));
  EXPECT_EQ(password.text(), QString(12, QChar(u'码')) + "a");
}

TEST_F(LoginWindow, AnAgentThatCannotStartShowsItsBoxAndEndsTheRun) {
  // A negative init result makes the engine fail to start. The box appears during OpenWindow, but
  // the close it queues runs only on a later event-loop turn, so the connection made after
  // OpenWindow still counts it.
  engine_->initResult = -1;
  OpenWindow();
  int closed = 0;
  QObject::connect(window_.get(), &platform::CDialog::Closed, [&closed] { ++closed; });
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "程序启动失败!");
  QCoreApplication::processEvents();
  EXPECT_EQ(closed, 1);
}

}  // namespace
