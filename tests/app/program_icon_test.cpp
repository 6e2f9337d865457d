// The program's icon on the message boxes of a run, on a real desktop: the
// window manager draws a window's title-bar icon from the icon its X window
// carries (_NET_WM_ICON), and a box without one gets a generic icon. The
// run's first box comes before any window of the program; the others take
// every road a box takes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QThread>
#include <functional>

#include "app/application.h"
#include "app/login_dialog.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/no_wait_scope.h"
#include "platform/toolkit/single_instance.h"
#include "resources/program_icon.h"
#include "tests/support/message_box_user.h"
#include "tests/support/ready_bound.h"
#include "tests/support/test_run.h"
#include "tests/support/x_session.h"

namespace {

using kivola::test::kReadyMs;

// The first icon the X window of `window` carries for the window manager
// (_NET_WM_ICON: width, height, then the ARGB pixels); null when none.
QImage IconOnTheDesktop(const QWidget& window) {
  const std::optional<QString> property = XSession::Current()->RunClient(
      QStringLiteral("xprop"),
      {"-id", QString::number(window.winId()), "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"});
  const qsizetype equals = property ? property->indexOf('=') : -1;
  if (equals < 0) return {};
  const QStringList numbers = property->mid(equals + 1).split(',', Qt::SkipEmptyParts);
  if (numbers.size() < 2) return {};
  const int width = numbers[0].trimmed().toInt(), height = numbers[1].trimmed().toInt();
  if (width <= 0 || height <= 0 || numbers.size() < 2 + width * height) return {};
  QImage icon(width, height, QImage::Format_ARGB32);
  for (int i = 0; i < width * height; ++i) icon.setPixel(i % width, i / width, numbers[2 + i].trimmed().toUInt());
  return icon;
}

QImage ProgramIconImage() {
  const QIcon icon = resources::LoadProgramIcon();
  return icon.pixmap(icon.availableSizes().value(0)).toImage().convertToFormat(QImage::Format_ARGB32);
}

class ProgramIcon : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XSession::Current()) GTEST_SKIP() << "no X server with a window manager could start";
  }
};

struct BoxRoad {
  const char* name;
  std::function<void()> show;
};

TEST_F(ProgramIcon, EveryMessageBoxOfTheRunCarriesIt) {
  const TestRun run;
  // Another instance runs: the start's box says so, before any window.
  const platform::SingleInstanceGuard first;
  ASSERT_FALSE(first.AlreadyRunning());
  const BoxRoad roads[] = {
      {"the start's box", [] { EXPECT_EQ(CMyOrvsoftApp().InitInstance(), 0); }},
      {"a box of the GUI thread", [] { platform::MessageBox(QStringLiteral("提示")); }},
      {"a box over a window",
       [] {
         CMyOrvsoftDlg login;
         login.Create(nullptr);
         platform::MessageBox(QStringLiteral("提示"), platform::kDefaultCaption, platform::MbType::Ok, &login);
       }},
      {"a box asked for inside an engine callback",
       [] {
         const platform::NoWaitScope callback;
         platform::MessageBox(QStringLiteral("提示"));
       }},
      {"a box asked for by a worker",
       [] {
         QThread* worker = QThread::create([] { platform::MessageBox(QStringLiteral("提示")); });
         worker->start();
         EXPECT_TRUE(worker->wait(kReadyMs));
         delete worker;
       }},
      {"a box shown later", [] { platform::MessageBoxLater(QStringLiteral("提示")); }},
  };
  const QImage programIcon = ProgramIconImage();
  ASSERT_FALSE(programIcon.isNull());
  for (const BoxRoad& road : roads) {
    SCOPED_TRACE(road.name);
    QImage icon;
    MessageBoxUser user([&](QMessageBox& box) {
      // The window manager reads it once the box is on the screen.
      EXPECT_TRUE(QTest::qWaitFor([&] { return box.isVisible(); }, kReadyMs));
      icon = IconOnTheDesktop(box);
    });
    road.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return user.Pressed() == 1; }, kReadyMs)) << "the box shows";
    EXPECT_FALSE(icon.isNull()) << "the box carries an icon";
    EXPECT_EQ(icon, programIcon) << "the program's";
  }
}

}  // namespace
