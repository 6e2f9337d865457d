// The login road end to end: the login form over HTTP, the SIP account's
// REGISTER with Digest against the fake service, and the main window.
#include <unistd.h>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLineEdit>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QTest>
#include <QUdpSocket>

#include "app/login_thread.h"
#include "app/main_window.h"
#include "app/private_messages.h"
#include "app/reply_dispatcher.h"
#include "app/reply_windows.h"
#include "pages/calling/main_phone.h"
#include "pages/calling/main_phone_ids.h"
#include "pages/main_window_ids.h"
#include "pages/page_registry.h"
#include "platform/core/data_protection.h"
#include "platform/core/workers.h"
#include "resources/resource.h"
#include "session/command_channel.h"
#include "session/database.h"
#include "session/session_state.h"
#include "session/sip_agent.h"
#include "tests/app/login_fixture.h"
#include "tests/integration/reply_round_trip.h"
#include "tests/support/demo_service.h"
#include "tests/support/fake_service.h"
#include "tests/support/ready_bound.h"
#include "tests/support/stderr_capture.h"

using kivola::test::kReadyMs;

namespace {

using kivola::test::CallRecord;
using kivola::test::FakeService;
using kivola::test::StandardErrorCapture;
using kivola::test::StartDemoService;

// Fields merged into the demo account record; the balance 12.5 and the bound phone are what the
// first test reads back from g_session.
constexpr const char* kDemoAccount = R"("balance": "12.5", "plan": "A01", "extra": "x", "bound_phone": "13800138000")";
// badsip's login reply hands out a SIP password the registrar refuses, 张三 has a non-ASCII name and
// a password with a euro sign, and baduser's SIP user holds spaces.
constexpr const char* kOtherAccounts = R"(
    {"username": "badsip", "password": "pw123", "sip_user": "60002",
     "sip_password": "right-one", "sip_password_in_reply": "wrong-one"},
    {"username": "张三", "password": "密码€1", "sip_user": "60003", "sip_password": "s3"},
    {"username": "baduser", "password": "pw123", "sip_user": "no such user",
     "sip_password": "s4"})";

class LoginRoad : public LoginFixture {
 protected:
  void SetUp() override {
    LoginFixture::SetUp();
    // Each test gets its own fake service with these accounts; when it cannot start, the setup
    // fails and prints its LastError.
    ASSERT_TRUE(StartDemoService(service_, {.account = kDemoAccount, .otherAccounts = kOtherAccounts}))
        << service_.LastError();
  }

  // Tests that check the REGISTER itself call this before OpenWindow; tests that leave it out read
  // the accounts added through engine_.
  void UseRealEngine() { InstallSipEngine(nullptr); }

  QString Status() const { return window_->ItemText(IDC_LOGIN_STATUS); }

  // For tests whose subject comes after the login: waits up to kReadyMs for g_pages.main to be
  // set.
  void LogInAndWaitForMain() {
    UseRealEngine();
    OpenWindow();
    TypeLoginAndPress("demo", "demo123");
    ASSERT_TRUE(QTest::qWaitFor([] { return g_pages.main != nullptr; }, kReadyMs)) << service_.Log();
  }

  FakeService service_;
};

TEST_F(LoginRoad, LoginRegistersWithDigestAndOpensTheMainWindowOnce) {
  UseRealEngine();
  OpenWindow();
  // The save-account box is checked before the press, so the userlogin row "demo|1|0|1" is
  // written.
  window_->CheckItem(IDC_LOGIN_SAVE_ACCOUNT, true);
  TypeLoginAndPress("demo", "demo123");
  ASSERT_TRUE(QTest::qWaitFor([] { return g_pages.main != nullptr; }, kReadyMs)) << service_.Log();
  EXPECT_EQ(Status(), "登陆成功");
  EXPECT_FALSE(window_->isVisible()) << "the login window hides";
  EXPECT_TRUE(g_pages.main->isVisible());
  // The address comes from the login reply: the loopback host and the fake service's SIP port.
  EXPECT_EQ(g_session.serverAddress, "127.0.0.1:" + std::to_string(service_.SipPort()));
  EXPECT_EQ(g_session.sipUser, "60001");
  EXPECT_FLOAT_EQ(g_session.balance, 12.5f);
  EXPECT_EQ(g_session.boundPhone, "13800138000");
  EXPECT_EQ(UserloginRows(), std::vector<std::string>{"demo|1|0|1"}) << "saved at registration";

  const auto reg = service_.WaitForRegistration("60001");
  ASSERT_TRUE(reg);
  EXPECT_TRUE(reg->registered);
  // The registrar answers the first REGISTER with a Digest challenge, so one account makes at
  // least two requests.
  EXPECT_GE(reg->count, 2) << "challenged first, then authenticated";
  EXPECT_EQ(reg->userAgent, "KIVOLA 20110321");

  // Later registration reports open nothing more, not even once what they
  // queued has run.
  CMain* first = g_pages.main;
  // Sending the message again stands for a later registration report; waiting for the reply 3.75
  // to be shown lets what the message queued run before g_pages.main is compared.
  window_->SendMessage(WM_SHOW_MAIN_PANEL);
  ASSERT_TRUE(ServiceReplyShown(service_, "3.75")) << service_.Log();
  EXPECT_EQ(g_pages.main, first);
  EXPECT_EQ(window_->MainWindow(), first);
}

// A db.s3db the program cannot use, as a user may find one.
struct DamagedDatabase {
  // Also the suffix of each instantiated test's name.
  const char* name;
  // Writes the damaged file at path; ASSERT works inside it because it returns void.
  void (*make)(const QString& path);
};

const DamagedDatabase kDamagedDatabases[] = {
    {"Garbage",
     [](const QString& path) {
       QFile file(path);
       ASSERT_TRUE(file.open(QIODevice::WriteOnly));
       QByteArray bytes;
       // 8192 bytes of a fixed arithmetic pattern, the same on every run.
       for (int i = 0; i < 8192; ++i) bytes.append(static_cast<char>((i * 97 + 13) % 256));
       file.write(bytes);
     }},
    {"CutShort",
     [](const QString& path) {
       {
         // A real database with 1000 usercdr rows in one committed transaction; the inner scope
         // closes the connection before the file is cut.
         CDbSQLite made;
         ASSERT_TRUE(made.Open(path.toStdString()));
         CDbTransaction transaction(made);
         for (int i = 0; i < 1000; ++i) {
           ASSERT_TRUE(made.ExecuteSql("INSERT INTO usercdr(callphone, username) VALUES(?, ?)",
                                       {"0201234" + std::to_string(i), "demo"}));
         }
         ASSERT_TRUE(transaction.Commit());
       }
       QFile file(path);
       // Cut to half its size, so rows written near the end are gone.
       ASSERT_TRUE(file.resize(file.size() / 2));
     }},
    {"Folder", [](const QString& path) { ASSERT_TRUE(QDir().mkdir(path)); }},
};

// The parameter indexes kDamagedDatabases.
class DamagedDatabaseRoad : public LoginRoad, public ::testing::WithParamInterface<int> {};

TEST_P(DamagedDatabaseRoad, IsSaidOnceAndTheRunGoesOnWithoutIt) {
  const DamagedDatabase& damaged = kDamagedDatabases[GetParam()];
  const QString path = run_->FilePath("db.s3db");
  damaged.make(path);
  QFile file(path);
  // For the folder case open fails and before stays empty, so the comparison at the end still
  // applies.
  const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  file.close();

  LogInAndWaitForMain();
  CMain& main = *g_pages.main;
  // The pages read and write the database as the user goes through them.
  for (const int page : {IDC_MAIN_LEFT_CALLBACK, IDC_MAIN_LEFT_SMS, IDC_MAIN_LEFT_FAX, IDC_MAIN_LEFT_PHONE}) {
    // Each page visited reads or writes the database, yet only one box is expected below.
    QTest::mouseClick(main.Item(page), Qt::LeftButton);
  }
  // A statement's box would have come at once; the file's is queued.
  ASSERT_TRUE(QTest::qWaitFor([this] { return !boxes_.shown.empty(); }, kReadyMs));
  std::vector<std::string> texts;
  for (const auto& box : boxes_.shown) texts.push_back(box.text.toStdString());
  EXPECT_EQ(texts, std::vector<std::string>{"本地数据库 db.s3db 已损坏或无法打开,本次运行不会"
                                            "读取或保存登录信息、通话记录和设置。"});
  EXPECT_TRUE(main.isVisible()) << "the run goes on";
  EXPECT_TRUE(UserloginRows().empty()) << "nothing is saved into it";
  QFile after(path);
  // For the folder both reads give empty arrays; for the files every byte must be unchanged.
  EXPECT_EQ(after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray(), before) << "the file is left as it was";
  // Only the Folder case leaves a directory at the path.
  EXPECT_EQ(QFileInfo(path).isDir(), std::string(damaged.name) == "Folder");
}

// Range(0, 3) must match the table's three entries; names come from the table.
INSTANTIATE_TEST_SUITE_P(Files, DamagedDatabaseRoad, ::testing::Range(0, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(kDamagedDatabases[info.param].name);
                         });

TEST_F(LoginRoad, EachRefusalWordShowsItsTextWithTheErrorSound) {
  struct Case {
    const char* word;
    const char* text;
  };
  // An unknown word and an empty word both fall to the same text as infoerror0.
  const Case cases[] = {
      {"infoerror0", "失败:账号已经登陆"}, {"infoerror", "失败:用户信息错误"},
      {"userlock", "帐号已被管理员锁定"},  {"userupdate", "版本已过期,请访问网站升级"},
      {"whatever", "失败:账号已经登陆"},   {"", "失败:账号已经登陆"},
  };
  // One window serves all cases; each press relies on the previous answer having shown the button
  // again.
  OpenWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    service_.ScriptLogin("demo", "word", {{"word", c.word}});
    sounds_.played.clear();
    TypeLoginAndPress("demo", "demo123");
    // The button showing again marks the end of the attempt.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->IsItemVisible(IDC_LOGIN_BUTTON); }, kReadyMs));
    EXPECT_EQ(Status(), QString::fromUtf8(c.text));
    EXPECT_TRUE(LastSoundWasError());
    EXPECT_FALSE(window_->IsTimerArmed(TIMER_LOGIN_TIMEOUT)) << "an answer stops the time-out";
    // accountId stays -1 when no account is added.
    EXPECT_EQ(g_session.accountId, -1) << "no account is added";
  }
}

TEST_F(LoginRoad, AChineseNameAndPasswordGoInTheCodePageTheServiceReads) {
  OpenWindow();
  // Reaching this status means the service found its account for the non-ASCII name and password
  // as they arrived.
  TypeLoginAndPress("张三", "密码€1");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Status() == "正在登陆服务器"; }, kReadyMs))
      << Status().toStdString() << service_.Log();
  EXPECT_EQ(g_session.sipUser, "60003");
  // The name is kept in the session as typed, whatever encoding went over the wire.
  EXPECT_EQ(g_session.loginName, "张三") << "held as typed";
}

TEST_F(LoginRoad, AnOkWhoseAccountCannotBeMadeEndsTheLoginWithAText) {
  const std::string sip = "," + std::to_string(service_.SipPort());
  // The fields after host and port, in order: SIP user, SIP password, balance, plan, extra field
  // and bound phone.
  const std::string tail = ",60001,s1p-demo,12.5,A01,x,13800138000";
  struct Case {
    const char* what;
    std::string answer;
  };
  // Each answer is "1,ok" followed by host, port and the tail, with one field broken; 70000 is
  // above 65535, the largest port.
  const Case cases[] = {
      {"no server fields", "1,ok"},
      {"a port that is no number", "1,ok,127.0.0.1,port" + tail},
      {"a port out of range", "1,ok,127.0.0.1,70000" + tail},
      {"a host that is no host", "1,ok,sip:127.0.0.1" + sip + tail},
      {"a 100 KB host name", "1,ok," + std::string(100000, 'a') + sip + tail},
      {"a password longer than the account holds",
       "1,ok,127.0.0.1" + sip + ",60001," + std::string(31, 'p') + ",1,A,x,1"},
  };
  UseRealEngine();
  OpenWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The body is sent as the whole answer, unchanged.
    service_.ScriptLogin("demo", "body", {{"body", QString::fromStdString(c.answer)}});
    sounds_.played.clear();
    TypeLoginAndPress("demo", "demo123");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->IsItemVisible(IDC_LOGIN_BUTTON); }, kReadyMs));
    EXPECT_EQ(Status(), "失败:服务器信息错误");
    EXPECT_TRUE(LastSoundWasError());
    EXPECT_FALSE(window_->IsTimerArmed(TIMER_LOGIN_TIMEOUT));
    EXPECT_EQ(g_session.accountId, -1) << "nothing reached the engine";
    // No server host reaching the session shows the whole answer was refused before anything was
    // stored.
    EXPECT_TRUE(g_session.serverHost.empty()) << "nor the session";
  }
  // The engine itself refuses an account whose user cannot stand in an address.
  service_.ScriptLogin("demo", "ok");
  sounds_.played.clear();
  // demo's script is put back to ok for the last login; baduser's answer comes from its own
  // account record, whose SIP user has spaces.
  TypeLoginAndPress("baduser", "pw123");
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->IsItemVisible(IDC_LOGIN_BUTTON); }, kReadyMs));
  EXPECT_EQ(Status(), "失败:服务器信息错误");
  EXPECT_TRUE(LastSoundWasError());
  EXPECT_EQ(g_session.accountId, -1);

  // Every one of those left a window that logs in.
  TypeLoginAndPress("demo", "demo123");
  // A normal login after all the failures shows that none of them left the window stuck.
  ASSERT_TRUE(QTest::qWaitFor([] { return g_pages.main != nullptr; }, kReadyMs)) << service_.Log();
}

TEST_F(LoginRoad, ARefusalOverTheCommandChannelLeavesAButtonThatLogsInAgain) {
  OpenWindow();
  TypeLoginAndPress("demo", "demo123");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Status() == "正在登陆服务器"; }, kReadyMs));
  // The service refuses before the registration reports, which may take 32 s.
  DispatchServiceReply("userlogin,loginin", OpenReplyWindows());
  // The reply goes through the reply windows synchronously, so the button is checked at once with
  // no wait.
  ASSERT_TRUE(window_->IsItemVisible(IDC_LOGIN_BUTTON));
  EXPECT_EQ(Status(), "失败:账号已经登陆");
  // The second press starts over: first status, button hidden and the time-out armed again.
  TypeLoginAndPress("demo", "demo123");
  EXPECT_EQ(Status(), "正在访问服务器");
  EXPECT_FALSE(window_->IsItemVisible(IDC_LOGIN_BUTTON));
  EXPECT_TRUE(window_->IsTimerArmed(TIMER_LOGIN_TIMEOUT));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Status() == "正在登陆服务器"; }, kReadyMs));
}

TEST_F(LoginRoad, NoServerMeansACommunicationFailure) {
  OpenWindow();
  // An HTTP status of 500 stands for a service that answers with no usable body.
  service_.ScriptLogin("demo", "status", {{"status", 500}});
  TypeLoginAndPress("demo", "demo123");
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->IsItemVisible(IDC_LOGIN_BUTTON); }, kReadyMs));
  EXPECT_EQ(Status(), "失败:服务器通信失败");
  EXPECT_TRUE(LastSoundWasError());
  EXPECT_TRUE(window_->IsTimerArmed(TIMER_LOGIN_TIMEOUT)) << "only an answer stops the time-out";

  // With the service stopped, nothing listens, and the same text is expected.
  service_.Stop();
  TypeLoginAndPress("demo", "demo123");
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->IsItemVisible(IDC_LOGIN_BUTTON); }, kReadyMs));
  EXPECT_EQ(Status(), "失败:服务器通信失败");
}

TEST_F(LoginRoad, AnOkThatComesAfterTheTimeOutIsStillHandled) {
  OpenWindow();
  // The 1500 ms delay leaves the answer pending while the time-out is fired by hand.
  service_.ScriptLogin("demo", "delay", {{"delay_ms", 1500}});
  TypeLoginAndPress("demo", "demo123");
  ASSERT_TRUE(window_->FireTimer(TIMER_LOGIN_TIMEOUT));  // as if 20 s had passed
  EXPECT_EQ(Status(), "失败:服务器通讯失败");
  // The late answer is still acted on: the status moves on and the account is added with the
  // reply's registrar.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Status() == "正在登陆服务器"; }, kReadyMs));
  EXPECT_EQ(g_session.sipUser, "60001");
  ASSERT_EQ(engine_->accounts.count(g_session.accountId), 1u) << "the account was added";
  EXPECT_EQ(engine_->accounts[g_session.accountId].registrarUri, "sip:127.0.0.1:" + std::to_string(service_.SipPort()));
}

TEST_F(LoginRoad, ALateAnswerToAnEarlierPressIsDroppedOnceTheUserPressedAgain) {
  OpenWindow();
  service_.ScriptLogin("demo", "delay", {{"delay_ms", 1500}});
  TypeLoginAndPress("demo", "demo123");
  ASSERT_TRUE(window_->FireTimer(TIMER_LOGIN_TIMEOUT));  // as if 20 s had passed
  // A second press with other credentials while demo's delayed answer is still pending.
  TypeLoginAndPress("张三", "密码€1");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Status() == "正在登陆服务器"; }, kReadyMs));
  // Once no login runs and what they posted has been handled, both have answered.
  ASSERT_TRUE(QTest::qWaitFor([] { return platform::Workers::Instance().Running() == 0; }, kReadyMs));
  QCoreApplication::processEvents();
  EXPECT_EQ(g_session.loginName, "张三");
  // 60003 is 张三's SIP user, so demo's delayed answer did not overwrite it.
  EXPECT_EQ(g_session.sipUser, "60003") << "the earlier press's account under the later name";
  // Two accounts mean demo's delayed answer added none.
  EXPECT_EQ(engine_->accounts.size(), 2u) << "the local account and the later press's account";
}

TEST_F(LoginRoad, ASecondPressWhileALoginRunsStartsNoSecondLogin) {
  OpenWindow();
  service_.ScriptLogin("demo", "delay", {{"delay_ms", 800}});
  TypeLoginAndPress("demo", "demo123");
  // Pressed again while the first login waits out its 800 ms delay.
  TypeLoginAndPress("demo", "demo123");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Status() == "正在登陆服务器"; }, kReadyMs));
  // A second login would be a worker of its own: once none runs and what
  // they posted has been handled, every login there was has answered.
  ASSERT_TRUE(QTest::qWaitFor([] { return platform::Workers::Instance().Running() == 0; }, kReadyMs));
  QCoreApplication::processEvents();
  // A second login would have added a third account.
  EXPECT_EQ(engine_->accounts.size(), 2u) << "the local account and one service account";
}

TEST_F(LoginRoad, AWrongSipPasswordLeavesTheLoginWindowIdleWithAText) {
  UseRealEngine();
  OpenWindow();
  TypeLoginAndPress("badsip", "pw123");
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->IsItemVisible(IDC_LOGIN_BUTTON); }, kReadyMs)) << service_.Log();
  // Any text of failure passes; only the prefix is checked.
  EXPECT_TRUE(Status().startsWith("失败:")) << Status().toStdString();
  EXPECT_TRUE(LastSoundWasError());
  EXPECT_EQ(g_pages.main, nullptr);
  EXPECT_FALSE(g_session.registered);
}

TEST_F(LoginRoad, AfterARefusedRegistrationTheRightSipPasswordRegisters) {
  UseRealEngine();
  OpenWindow();
  TypeLoginAndPress("badsip", "pw123");
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->IsItemVisible(IDC_LOGIN_BUTTON); }, kReadyMs)) << service_.Log();
  // at(0) is the first registration; the registrar refused the wrong password with 403.
  ASSERT_EQ(service_.Registrations().at(0).lastStatus, 403);
  // The next login of the run hands out the password the registrar takes.
  const std::string answer =
      "1,ok,127.0.0.1," + std::to_string(service_.SipPort()) + ",60002,right-one,1.00,(null),(null),(null)";
  // This body hands out the password the registrar takes, with (null) in plan, extra and bound
  // phone.
  service_.ScriptLogin("badsip", "body", {{"body", QString::fromStdString(answer)}});
  TypeLoginAndPress("badsip", "pw123");
  ASSERT_TRUE(QTest::qWaitFor([] { return g_pages.main != nullptr; }, kReadyMs))
      << Status().toStdString() << service_.Log();
  const auto reg = service_.WaitForRegistration("60002");
  ASSERT_TRUE(reg);
  EXPECT_EQ(reg->lastStatus, 200);
}

// Starting, logging in, talking to the service and a call of a few seconds
// are no fault: neither the engine nor the sound libraries below the
// softphone page (ALSA, and JACK through PortAudio) print anything a user
// could act on (no sound card or sound server here, which they handle).
TEST_F(LoginRoad, AUserAtATerminalSeesNoEngineOrSoundLibraryLines) {
  // Another program holds the SIP port an engine tries by default.
  QUdpSocket heldUdp;
  // The ports are only taken when free; the results are not checked.
  heldUdp.bind(QHostAddress::LocalHost, 5060);
  QTcpServer heldTcp;
  heldTcp.listen(QHostAddress::LocalHost, 5060);
  // Capture starts before the login, so everything the engine prints from its start is caught.
  StandardErrorCapture console;
  ASSERT_NO_FATAL_FAILURE(LogInAndWaitForMain());
  SendServiceCommand(PingCommand());
  // The speed text on the phone page shows the ping's reply reached it.
  ASSERT_TRUE(QTest::qWaitFor(
      [] { return g_pages.mainPhone && g_pages.mainPhone->ItemText(IDC_PHONE_SPEED).startsWith("网速:"); }, kReadyMs));
  CMainPhone* phone = g_pages.mainPhone;
  // The far end answers at once and plays back what it hears.
  service_.ScriptNumber("01012345678", "answer", 0, "echo");
  phone->NumberBox()->setEditText("01012345678");
  phone->OnBnClickedCall();
  ASSERT_TRUE(QTest::qWaitFor([&] { return phone->ItemText(IDC_PHONE_LINE2) == "号码状态: 正在通话.."; }, kReadyMs));
  // Four seconds of the call's sound at the far end (20 ms packets): the
  // engine's own tones and music on hold would have begun by then.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const CallRecord& call : service_.Calls()) {
          // 200 packets of 20 ms make the four seconds.
          if (call.number == "01012345678" && call.rtpReceived >= 200) return true;
        }
        return false;
      },
      kReadyMs))
      << service_.Log();
  phone->OnBnClickedHangup();
  // callId returns to -1 once the call has ended.
  ASSERT_TRUE(QTest::qWaitFor([] { return g_session.callId == -1; }, kReadyMs));
  const QByteArray printed = console.Stop();
  // Prefixes of the lines the engine, ALSA and JACK print.
  for (const char* line : {"sip[", "jack", "Jack", "ALSA lib", "Cannot connect to server"}) {
    EXPECT_FALSE(printed.contains(line)) << line << " in:\n" << printed.toStdString();
  }
}

// The engine comes up once the login window is on the screen; a login
// pressed before that waits for it, and goes on as ever.
TEST_F(LoginRoad, ALoginPressedBeforeTheEngineIsUpWaitsForIt) {
  UseRealEngine();
  // Created and shown with no event processing before the press, so the first frame has not come
  // yet.
  window_ = std::make_unique<CMyOrvsoftDlg>();
  window_->Create(nullptr);
  window_->show();
  EXPECT_EQ(SipAgent(), nullptr) << "not before the first frame";
  TypeLoginAndPress("demo", "demo123");
  // The press itself brings the engine up, before any event runs.
  EXPECT_NE(SipAgent(), nullptr) << "the press brought the engine up";
  EXPECT_EQ(Status(), "正在访问服务器");
  ASSERT_TRUE(QTest::qWaitFor([] { return g_pages.main != nullptr; }, kReadyMs)) << service_.Log();
  EXPECT_TRUE(service_.WaitForRegistration("60001"));
}

// A saved login logs in as it is, also pressed before its password came
// into the box (read back just after the first frame).
TEST_F(LoginRoad, ASavedLoginWithItsPasswordLogsIn) {
  // The saved row holds the password protected, with all three flags on.
  Seed("INSERT INTO userlogin(username,userpass,saveuser,savepass,defaultuser) VALUES('demo',?,'1','1','1')",
       {*platform::Protect("demo123")});
  UseRealEngine();
  window_ = std::make_unique<CMyOrvsoftDlg>();
  window_->Create(nullptr);
  window_->show();
  // The login is pressed at once, before the saved password is read into the box.
  window_->OnBnClickedLogin();
  ASSERT_TRUE(QTest::qWaitFor([] { return g_pages.main != nullptr; }, kReadyMs)) << service_.Log();
  EXPECT_TRUE(service_.WaitForRegistration("60001"));
  const auto stored = g_db.Prepare("SELECT userpass FROM userlogin WHERE username='demo' AND savepass='1'");
  ASSERT_TRUE(stored->NextRow()) << "saved again at registration";
  // After registration the row is written again, and unprotecting it gives back the password typed
  // originally.
  EXPECT_EQ(platform::Unprotect(stored->ColumnText(0)), "demo123");
}

// The service may push many replies at once: every one is taken and answered,
// and they reach the window in the order sent.
TEST_F(LoginRoad, ABurstOfRepliesIsTakenWholeAndInOrder) {
  ASSERT_NO_FATAL_FAILURE(LogInAndWaitForMain());
  QJsonArray bodies;
  // Fifty balance replies from 100.00 to 149.00; the last one must be the balance shown.
  for (int i = 0; i < 50; ++i) bodies.append(QString("usermoney,%1.00").arg(100 + i));
  const int id = service_.Control("POST", "send-burst", {{"to_user", "60001"}, {"bodies", bodies}, {"window", 50}})
                     .value("id")
                     .toInt();
  QJsonObject burst;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // Polls the burst's record until all 50 replies are answered.
        burst = service_.Control("GET", "bursts?id=" + std::to_string(id));
        return burst.value("answered").toInt() == 50;
      },
      kReadyMs))
      << service_.Log();
  // Each of the 50 answers counted as ok.
  EXPECT_EQ(burst.value("ok").toInt(), 50);
  // A reply is answered where it is read, before the window is told: the
  // last ones may still be on their way to it.
  EXPECT_TRUE(QTest::qWaitFor([] { return g_pages.main->ItemText(IDC_MAIN_BALANCE) == "余额: 149.00元"; }, kReadyMs))
      << g_pages.main->ItemText(IDC_MAIN_BALANCE).toStdString();
}

TEST_F(LoginRoad, TheEnginesWholeLogCanBeTurnedOn) {
  // Set before the engine starts, since it is read then; unset afterwards so later tests run
  // without it.
  qputenv("KIVOLA_ENGINE_LOG", "1");
  StandardErrorCapture console;
  ASSERT_NO_FATAL_FAILURE(LogInAndWaitForMain());
  qunsetenv("KIVOLA_ENGINE_LOG");
  const QByteArray printed = console.Stop();
  EXPECT_TRUE(printed.contains("sip[liblinphone] message:"));
  EXPECT_TRUE(printed.contains("Could not find a suitable soundcard"));
  // Even the whole log leaves out the SIP password.
  EXPECT_FALSE(printed.contains("s1p-demo"));
}

TEST_F(LoginRoad, CommandsArriveByteExactAtTheControlUser) {
  ASSERT_NO_FATAL_FAILURE(LogInAndWaitForMain());
  // Clears the login's traffic, so only these commands and pings are left.
  service_.Clear();
  SendServiceCommand(PostChannelCommand("语音通道03"));
  SendServiceCommand(PostChannelCommand("语音通道00"));
  SendServiceCommand(GetAddrCommand());
  // Pings may come in between, hence at least three; they are filtered out below.
  ASSERT_TRUE(QTest::qWaitFor([&] { return service_.Messages().size() >= 3; }, kReadyMs));
  std::vector<QByteArray> bodies;
  for (const auto& message : service_.Messages()) {
    EXPECT_EQ(message.toUser, "tovrelbox");
    // Pings are left out; only the three commands are compared, in order.
    if (!message.body.startsWith("ping,")) bodies.push_back(message.body);
  }
  // The literal is split after the last escape because a hex escape takes every hex digit that
  // follows, so a joined "03" would be swallowed; the second command's last field is empty.
  EXPECT_EQ(bodies, (std::vector<QByteArray>{QByteArray("postchannel,60001,s1p-demo,\xe8\xaf\xad\xe9\x9f\xb3"
                                                        "\xe9\x80\x9a\xe9\x81\x93"
                                                        "03"),
                                             "postchannel,60001,s1p-demo,", "getaddr,60001,s1p-demo,60001"}));
}

TEST_F(LoginRoad, NoSipPasswordIsLoggedOrWrittenUnderTheHomeFolder) {
  // Everything the program and its engine print goes to a file for the test.
  StandardErrorCapture console;
  UseRealEngine();
  OpenWindow();
  window_->CheckItem(IDC_LOGIN_SAVE_PASSWORD, true);
  window_->CheckItem(IDC_LOGIN_SAVE_ACCOUNT, true);
  TypeLoginAndPress("demo", "demo123");
  // Kept rather than asserted, so console.Stop runs before any ASSERT can return.
  const bool opened = QTest::qWaitFor([] { return g_pages.main != nullptr; }, kReadyMs);
  SendServiceCommand(GetUserInfoCommand());
  SendServiceCommand(PingCommand());
  // Both sent, and everything the service answered before a later reply
  // of its own handled.
  const bool sent = QTest::qWaitFor(
      [&] {
        int commands = 0;
        for (const auto& message : service_.Messages()) {
          // Each match adds one, the bool counting as 0 or 1.
          commands += message.body.startsWith("getuserinfo,") || message.body.startsWith("ping,");
        }
        return commands >= 2;
      },
      kReadyMs);
  // ServiceReplyShown is only tried when the main window opened.
  const bool handled = opened && ServiceReplyShown(service_, "4.25");
  const QByteArray printed = console.Stop();
  ASSERT_TRUE(opened);
  ASSERT_TRUE(sent) << service_.Log();
  ASSERT_TRUE(handled) << service_.Log();
  EXPECT_FALSE(printed.contains("s1p-demo")) << printed.toStdString();
  EXPECT_FALSE(printed.contains("demo123"));
  const QByteArray secrets[] = {"s1p-demo", "demo123"};
  // Walks every file under HOME, hidden ones and subfolders included.
  QDirIterator files(qEnvironmentVariable("HOME"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    // A file that cannot be read fails the test rather than being skipped.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    for (const QByteArray& secret : secrets) {
      EXPECT_FALSE(content.contains(secret)) << file.fileName().toStdString();
    }
  }
  // The database is opened relative to the current directory.
  QFile database("db.s3db");
  ASSERT_TRUE(database.open(QIODevice::ReadOnly));
  EXPECT_FALSE(database.readAll().contains("demo123")) << "the saved password is protected";
}

}  // namespace
