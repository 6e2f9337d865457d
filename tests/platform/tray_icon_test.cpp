/*
 * Drives tray icons made by CreateTrayIcon while a RecordingTrayIcons object is alive; it logs
 * each Add, Modify and Delete call and can raise activations or report that no tray exists. The
 * last test creates no recorder, so it reaches the real icon. Together the tests pin which clicks
 * reach the left-button handler, that Add succeeds once and Modify only after it, that the icon is
 * deleted with its owner, and that an unavailable tray adds nothing.
 */
#include "platform/toolkit/tray_icon.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Builds the data every test adds: one text serves as both tooltip and balloon title, and only the
// balloon text varies, so a Modify can be told apart by it in the recorded calls.
TrayIconData StartIcon(const QString& balloonText) {
  TrayIconData data;
  data.tip = QStringLiteral("Kivola多功能网络电话V4.0.1.0");
  data.balloonTitle = data.tip;
  data.balloonText = balloonText;
  data.balloonTimeoutMs = 1000;
  return data;
}

TEST(TrayIcon, LeftReleaseAndDoubleClickReachTheHandlerOthersDoNot) {
  struct Case {
    QSystemTrayIcon::ActivationReason reason;
    int shows;
  };
  const Case cases[] = {
      {QSystemTrayIcon::Trigger, 1},     {QSystemTrayIcon::DoubleClick, 1}, {QSystemTrayIcon::Context, 0},
      {QSystemTrayIcon::MiddleClick, 0}, {QSystemTrayIcon::Unknown, 0},
  };
  for (const Case& c : cases) {
    RecordingTrayIcons tray;
    const auto icon = CreateTrayIcon();
    int shows = 0;
    // The counter is captured by reference, and each case makes a fresh recorder and icon so
    // counts never carry from one reason to the next.
    icon->SetLeftButtonUpHandler([&shows] { ++shows; });
    ASSERT_TRUE(icon->Add(StartIcon({})));
    tray.Activate(c.reason);
    EXPECT_EQ(shows, c.shows) << c.reason;
  }
}

TEST(TrayIcon, AddModifyAndDeleteAreRecordedAndTheIconGoesWithItsOwner) {
  RecordingTrayIcons tray;
  {
    const auto icon = CreateTrayIcon();
    EXPECT_FALSE(icon->Modify(StartIcon({})));  // nothing to modify yet
    ASSERT_TRUE(icon->Add(StartIcon({})));
    // A second Add on an icon already present fails and is not recorded, which is why only three
    // calls appear below.
    EXPECT_FALSE(icon->Add(StartIcon({})));
    ASSERT_TRUE(icon->Modify(StartIcon(QStringLiteral("Kivola多功能网络电话V3.0.1.1"))));
    EXPECT_TRUE(tray.IconPresent());
  }
  // Leaving the scope destroyed the icon, and that destruction issued the Delete recorded as the
  // third call.
  EXPECT_FALSE(tray.IconPresent());
  ASSERT_EQ(tray.calls().size(), 3u);
  EXPECT_EQ(tray.calls()[0].op, RecordingTrayIcons::Op::Add);
  EXPECT_EQ(tray.calls()[1].op, RecordingTrayIcons::Op::Modify);
  EXPECT_EQ(tray.calls()[1].data.balloonText, QStringLiteral("Kivola多功能网络电话V3.0.1.1"));
  EXPECT_EQ(tray.calls()[2].op, RecordingTrayIcons::Op::Delete);

  tray.Activate(QSystemTrayIcon::Trigger);  // a click after the icon is gone reaches nobody
}

TEST(TrayIcon, NoTrayMeansNoIcon) {
  RecordingTrayIcons tray;
  tray.SetAvailable(false);
  const auto icon = CreateTrayIcon();
  EXPECT_FALSE(icon->IsAvailable());
  EXPECT_FALSE(icon->Add(StartIcon({})));
  EXPECT_TRUE(tray.calls().empty());
}

TEST(TrayIcon, RealIconIsUnavailableOffscreenAndAddsNothing) {
  const auto icon = CreateTrayIcon();
  EXPECT_FALSE(icon->IsAvailable());
  EXPECT_FALSE(icon->Add(StartIcon({})));
  EXPECT_FALSE(icon->IsPresent());
  EXPECT_FALSE(icon->Delete());
}

}  // namespace
}  // namespace platform
