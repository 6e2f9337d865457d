// A picture of the main window as it opens, kept as a build artifact so its
// look can be checked by eye, and read where its controls stand: it shows
// the account's labels, the softphone page in the skin's colours and the
// left bar's mark on that page.
#include <QDir>
#include <QImage>

#include "pages/main_window_ids.h"
#include "pages/calling/main_phone_ids.h"
#include "platform/toolkit/skin.h"
#include "session/session_state.h"
#include "tests/app/main_window_fixture.h"
#include "tests/support/picture.h"

namespace {

using namespace kivola::test;

TEST_F(MainWindowTest, ScreenshotOfTheOpenedWindow) {
  // The window as the user sees it: with the program's own skin.
  platform::dsLoadSkin(qEnvironmentVariable("KIVOLA_SOURCE_DIR") + "/resources/Skin", 0);
  g_session.adItems[1] = "欢迎使用Kivola网络电话";
  CMain& main = OpenMain();
  main.FireTimer(TIMER_MAIN_AD_ROTATE);
  const QImage picture = PictureOf(main);
  ASSERT_EQ(picture.size(), main.size());

  for (const int label : {IDC_MAIN_NUMBER, IDC_MAIN_BALANCE, IDC_MAIN_PLAN, IDC_MAIN_LOGIN_NAME, IDC_MAIN_ADVERT}) {
    EXPECT_GE(InkIn(picture, PlaceIn(main, *main.Item(label))), kTextInk) << "label " << label << " shows its text";
  }
  const QRect call = PlaceIn(main, *main.m_mainPhone.Item(IDC_PHONE_CALL));
  const QRect hangup = PlaceIn(main, *main.m_mainPhone.Item(IDC_PHONE_HANGUP));
  EXPECT_TRUE(Bluish(GroundColour(picture, call))) << "the skin's call button";
  EXPECT_TRUE(Reddish(GroundColour(picture, hangup))) << "the skin's hang-up button";
  EXPECT_GE(InkIn(picture, call), kTextInk) << "with its caption";
  EXPECT_NE(GroundColour(picture, PlaceIn(main, *main.Item(IDC_MAIN_LEFT_PHONE))),
            GroundColour(picture, PlaceIn(main, *main.Item(IDC_MAIN_LEFT_CALLBACK))))
      << "the left bar marks the page shown";

  const QString folder = QStringLiteral(KIVOLA_ARTIFACT_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_TRUE(picture.save(folder + "/main_window.png"));
  platform::dsExitSkin();
}

}  // namespace
