// Where the login window and the main window stand on a real desktop (an X
// server with a window manager that frames them), and how fast the main
// window goes when the user closes it with Alt+F4.
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "app/main_window.h"
#include "app/private_messages.h"
#include "pages/page_registry.h"
#include "platform/toolkit/tray_icon.h"
#include "session/command_channel.h"
#include "session/session_state.h"
#include "session/sip_agent.h"
#include "tests/app/login_fixture.h"
#include "tests/support/ready_bound.h"
#include "tests/support/x_session.h"

namespace {

// The window's frame as the window manager has it now. A widget's own
// frameGeometry() is refreshed only at its next move or resize, which may
// come before the manager says how large the frame is.
QRect Frame(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  return handle ? handle->frameGeometry() : window.frameGeometry();
}

// Bounds for what the window manager and the X server do, never timings.
constexpr int kBoundMs = kivola::test::kReadyMs;

std::string Describe(const QWidget& window) {
  const QRect frame = Frame(window);
  const QRect client = window.geometry();
  return QStringLiteral("frame %1,%2 %3x%4, client %5,%6 %7x%8")
      .arg(frame.x())
      .arg(frame.y())
      .arg(frame.width())
      .arg(frame.height())
      .arg(client.x())
      .arg(client.y())
      .arg(client.width())
      .arg(client.height())
      .toStdString();
}

class WindowPlaces : public LoginFixture {
 protected:
  void SetUp() override {
    x_ = XSession::Current();
    if (!x_) GTEST_SKIP() << "no X server with a window manager could start";
    LoginFixture::SetUp();
  }

  // Framed by the window manager, as Qt knows the window now.
  static bool WaitForFrame(const QWidget& window) {
    return QTest::qWaitFor([&] { return window.isVisible() && Frame(window) != window.geometry(); }, kBoundMs);
  }

  static QRect WorkArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

  // The login window as the first registration leaves it: hidden, with the
  // main window shown in its place.
  CMain* LogInToMainWindow() {
    g_session.loginName = "alice";
    g_session.sipUser = "u";
    g_session.sipPassword = "p";
    g_session.serverAddress = "127.0.0.1:5060";
    g_session.balanceText = "12.50";
    AddServiceAccount();
    window_->SendMessage(WM_SHOW_MAIN_PANEL);
    CMain* main = g_pages.main;
    // The news pop-up is not what this test looks at.
    if (main) main->KillTimer(TIMER_MAIN_NEWS);
    return main;
  }

  XSession* x_ = nullptr;
  RecordingCommands commands_;
  platform::RecordingTrayIcons trays_;
};

TEST_F(WindowPlaces, TheLoginWindowWithItsFrameStandsRightOfTheWorkAreasMiddle) {
  OpenWindow();
  ASSERT_TRUE(WaitForFrame(*window_)) << Describe(*window_);
  const QRect work = WorkArea();
  ASSERT_EQ(work.topLeft(), QPoint(0, 0)) << "no panel on this desktop";
  // Its right edge 220 pixels left of the work area's, its middle 60 pixels
  // above the work area's (halving toward zero), both for the framed window.
  const auto inPlace = [&] {
    const QRect frame = Frame(*window_);
    return frame.x() + frame.width() == work.width() - 220 && frame.y() == (work.height() - frame.height()) / 2 - 60;
  };
  EXPECT_TRUE(QTest::qWaitFor(inPlace, kBoundMs))
      << Describe(*window_) << " in a work area of " << work.width() << "x" << work.height();
  EXPECT_GT(Frame(*window_).height(), window_->height()) << "the frame counts";
}

TEST_F(WindowPlaces, TheMainWindowOpensAtTheLoginWindowsClientCornerAndComesBackThereFromTheTray) {
  OpenWindow();
  ASSERT_TRUE(WaitForFrame(*window_));
  // The login window's client area where it stands once placed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Frame(*window_).right() + 1 == WorkArea().width() - 220; }, kBoundMs))
      << Describe(*window_);
  const QPoint loginClient = window_->geometry().topLeft();

  CMain* main = LogInToMainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(WaitForFrame(*main)) << Describe(*main);
  const auto atTheCorner = [&] { return Frame(*main).topLeft() == loginClient; };
  EXPECT_TRUE(QTest::qWaitFor(atTheCorner, kBoundMs))
      << Describe(*main) << " for a login client corner at " << loginClient.x() << "," << loginClient.y();
  EXPECT_FALSE(window_->isVisible());

  // Hidden to the tray and shown again by its icon: the same place.
  main->OnBnClickedMinimize();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !main->isVisible(); }, kBoundMs));
  main->OnTrayLeftButtonUp();
  ASSERT_TRUE(WaitForFrame(*main));
  EXPECT_TRUE(QTest::qWaitFor(atTheCorner, kBoundMs)) << Describe(*main);
}

TEST_F(WindowPlaces, AltF4TakesTheMainWindowOffTheScreenBeforeTheEngineShutsDown) {
  OpenWindow();
  CMain* main = LogInToMainWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(WaitForFrame(*main));
  const QString window = QString::number(main->winId());

  // While the engine shuts down (the real one waits for the un-register
  // there), another client of the X server already finds the window unmapped.
  bool shuttingDown = false;
  bool unmappedMeanwhile = false;
  engine_->whileDestroying = [&] {
    shuttingDown = true;
    const QDeadlineTimer bound(kBoundMs);
    while (!unmappedMeanwhile && !bound.hasExpired()) {
      unmappedMeanwhile = x_->RunClient("xwininfo", {"-id", window}).value_or(QString()).contains("IsUnMapped");
    }
  };
  // The user's Alt+F4 goes to the window manager, which asks the window to close.
  ASSERT_TRUE(x_->RunClient("xdotool", {"windowactivate", "--sync", window}));
  ASSERT_TRUE(x_->RunClient("xdotool", {"key", "alt+F4"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shuttingDown; }, kBoundMs)) << "the close did not arrive";
  EXPECT_TRUE(unmappedMeanwhile);
  EXPECT_EQ(engine_->destroyCount, 1);
  EXPECT_EQ(SipAgent(), nullptr);
  engine_->whileDestroying = nullptr;
}

}  // namespace
