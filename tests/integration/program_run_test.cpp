// The whole program as it starts: the application object runs the login
// window, the real SIP engine registers with the fake service, and the run
// ends only the ways the program lists.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "app/application.h"
#include "app/login_dialog.h"
#include "app/main_window.h"
#include "pages/main_window_ids.h"
#include "pages/page_registry.h"
#include "platform/toolkit/message_box.h"
#include "resources/resource.h"
#include "session/session_state.h"
#include "session/sip_agent.h"
#include "tests/app/login_fixture.h"
#include "tests/support/demo_service.h"
#include "tests/support/fake_service.h"
#include "tests/support/message_box_user.h"
#include "tests/support/ready_bound.h"

using kivola::test::kReadyMs;

namespace {

using kivola::test::FakeService;
using kivola::test::StartDemoService;

// True once the embedded browser's libraries are in the process.
bool WebBrowserLoaded() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

// Counts the requests to end the event loop that reach the application.
class QuitWatch : public QObject {
 public:
  QuitWatch() { qApp->installEventFilter(this); }
  ~QuitWatch() override { qApp->removeEventFilter(this); }
  int quits = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == qApp && event->type() == QEvent::Quit) ++quits;
    return false;
  }
};

// The login fixture's folder and engine, but the program's own windows and
// real message boxes.
class ProgramRun : public LoginFixture {
 protected:
  void SetUp() override {
    LoginFixture::SetUp();
    ASSERT_TRUE(StartDemoService(service_)) << service_.LastError();
    InstallSipEngine(nullptr);  // the real engine
  }

  // Runs the program; `drive` runs inside its event loop once it is up.
  int RunProgram(const std::function<void()>& drive) {
    QTimer::singleShot(0, [drive] {
      drive();
      // A drive that stopped early (a failed assertion) still ends the run.
      const bool shown = (g_pages.main && g_pages.main->isVisible()) ||
                         (g_pages.loginDlg && g_pages.loginDlg->isVisible());
      if (shown && g_pages.loginDlg) g_pages.loginDlg->PostMessage(platform::WM_CLOSE);
    });
    return CMyOrvsoftApp().InitInstance();
  }

  static bool LogIn() {
    CMyOrvsoftDlg* login = g_pages.loginDlg;
    if (!login) return false;
    login->Item<QComboBox>(IDC_LOGIN_NAME)->setEditText("demo");
    login->Item<QLineEdit>(IDC_LOGIN_PASSWORD)->setText("demo123");
    QTest::mouseClick(login->Item(IDC_LOGIN_BUTTON), Qt::LeftButton);
    return QTest::qWaitFor([] { return g_pages.main && g_pages.main->isVisible(); }, kReadyMs);
  }

  platform::RealMessageBoxes realBoxes_;
  FakeService service_;
};

TEST_F(ProgramRun, DismissingTheServicesWarningKeepsTheProgramRunningUntilTheMainWindowCloses) {
  QuitWatch watch;
  int quitsBeforeTheClose = -1;
  bool closedTheMainWindow = false;
  const int result = RunProgram([&] {
    EXPECT_FALSE(WebBrowserLoaded()) << "the browser loads with the first page, not at start";
    ASSERT_TRUE(LogIn()) << service_.Log();

    MessageBoxUser user;
    service_.SendMessageToClient("60001", "warning,Service notice");
    ASSERT_TRUE(QTest::qWaitFor([&] { return user.Pressed() == 1; }, kReadyMs)) << service_.Log();
    EXPECT_EQ(user.Texts().front(), "Service notice");
    EXPECT_EQ(user.OkText(), "确定") << "Qt's own texts are Chinese";

    // Still running and registered: a reply still reaches the main window.
    const int money = service_.SendMessageToClient("60001", "usermoney,66.60");
    EXPECT_TRUE(QTest::qWaitFor([&] { return service_.SentMessageStatus(money) == 200; }, kReadyMs));
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return g_pages.main->ItemText(IDC_MAIN_BALANCE) == "余额: 66.60元"; }, kReadyMs));
    const auto registration = service_.WaitForRegistration("60001");
    ASSERT_TRUE(registration);
    EXPECT_TRUE(registration->registered);
    EXPECT_TRUE(g_pages.main->isVisible());
    quitsBeforeTheClose = watch.quits;

    closedTheMainWindow = true;
    g_pages.main->close();  // the caption's close box
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(quitsBeforeTheClose, 0) << "closing the box asked the program to end";
  EXPECT_TRUE(closedTheMainWindow) << "the run ended before the main window was closed";
  EXPECT_EQ(SipAgent(), nullptr) << "the close shut the engine down";
}

}  // namespace
