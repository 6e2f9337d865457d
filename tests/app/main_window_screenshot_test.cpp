// A picture of the main window as it opens, kept as a build artifact so its
// look can be checked by eye.
#include <QDir>
#include <QFileInfo>
#include <QPixmap>

#include "platform/skin.h"
#include "session/session_state.h"
#include "tests/app/main_window_fixture.h"

namespace {

TEST_F(MainWindowTest, ScreenshotOfTheOpenedWindow) {
  // The window as the user sees it: with the program's own skin.
  platform::dsLoadSkin(qEnvironmentVariable("KIVOLA_SOURCE_DIR") + "/resources/Skin", 0);
  g_session.adItems[1] = "欢迎使用Kivola网络电话";
  CMain& main = OpenMain();
  main.FireTimer(TIMER_MAIN_AD_ROTATE);
  const QPixmap picture = main.grab();
  ASSERT_FALSE(picture.isNull());
  const QString folder = QStringLiteral(KIVOLA_ARTIFACT_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString file = folder + "/main_window.png";
  ASSERT_TRUE(picture.save(file));
  EXPECT_TRUE(QFileInfo(file).size() > 0);
  platform::dsExitSkin();
}

}  // namespace
