// Closing the main window, and the service's close road.
#include <QSlider>
#include <optional>

#include "app/service_close.h"
#include "pages/calling/main_phone_ids.h"
#include "session/database.h"
#include "session/session_state.h"
#include "session/sip_agent.h"
#include "tests/app/main_window_fixture.h"

namespace {

// The exact text of the message box that a refused close shows. Each refused close below must show
// it once, with an Ok button.
const QString kRefusal = QStringLiteral("您当前正在呼叫中..请先结束通话!");

// Each case sets the outgoing call id, the three-way call id, or both, to a value other than -1.
// The end of the test shows that -1 in both is what lets the same message close the window.
TEST_F(MainWindowTest, CloseIsRefusedDuringAnOutgoingOrThreeWayCall) {
  struct Case {
    int callId;
    int duofangCallId;
  } const cases[] = {{3, -1}, {-1, 4}, {3, 4}};
  CMain& main = OpenMain();
  // A refused close that still saved the volume would write "100". The row is expected to keep
  // "32768", so no case may write it.
  g_session.speakerVolume = 100;
  for (const Case& c : cases) {
    // The recorded boxes are cleared for each case, so the size check counts only the box of that
    // case.
    boxes_.shown.clear();
    g_session.callId = c.callId;
    g_session.duofangCallId = c.duofangCallId;
    main.SendMessage(platform::WM_CLOSE);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, kRefusal);
    EXPECT_EQ(boxes_.shown[0].type, platform::MbType::Ok);
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(login_->closes, 0);
    EXPECT_EQ(engine_->destroyCount, 0);
    EXPECT_TRUE(trays_.IconPresent());
    EXPECT_EQ(Row1("audio", "vol"), "32768");
  }
  // None of the refused closes may play a sound. The one sound that remains is the one played when
  // the window opened.
  EXPECT_TRUE(sounds_.played.size() == 1u);  // the start-up sound only

  // With both ids back at -1, the same WM_CLOSE goes through: the login window's close runs once
  // and the main window hides.
  g_session.callId = -1;
  g_session.duofangCallId = -1;
  main.SendMessage(platform::WM_CLOSE);
  EXPECT_EQ(login_->closes, 1);
  EXPECT_FALSE(main.isVisible());
}

TEST_F(MainWindowTest, CloseSavesVolumesShutsTheAgentDownAndEndsTheRun) {
  CMain& main = OpenMain();
  int recorder = -1;
  // A recorder is made through the agent and stored in the session, so the close has one to
  // destroy. Its id must then be in the engine's list and the session's id must be back at -1.
  ASSERT_EQ(SipAgent()->RecorderCreate("call.wav", &recorder), 0);
  g_session.recorderId = recorder;
  g_session.incomingCallId = 7;  // an incoming call does not hold the close back
  // The volumes are written back as their decimal text, unchanged: 1234 becomes "1234" and 65535
  // becomes "65535".
  g_session.speakerVolume = 1234;
  g_session.micVolume = 65535;

  main.SendMessage(platform::WM_CLOSE);

  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(Row1("audio", "vol"), "1234");
  EXPECT_EQ(Row1("audio", "mic"), "65535");
  EXPECT_EQ(engine_->destroyedRecorders, std::vector<int>{recorder});
  EXPECT_EQ(g_session.recorderId, -1);
  EXPECT_EQ(engine_->destroyCount, 1);
  EXPECT_EQ(SipAgent(), nullptr);
  // The close leaves the account id as it was, while the agent itself is gone.
  EXPECT_NE(g_session.accountId, -1);
  EXPECT_FALSE(trays_.IconPresent());
  ASSERT_FALSE(trays_.calls().empty());
  EXPECT_EQ(trays_.calls().back().op, platform::RecordingTrayIcons::Op::Delete);
  EXPECT_EQ(login_->closes, 1);
  EXPECT_FALSE(main.isVisible());

  // The window is destroyed with its owner later; that must not touch the
  // agent or the tray again.
  main_.reset();
  // Resetting main_ runs the window's destructor. The unchanged destroy count, and a single Delete
  // among all tray calls, show that the destructor repeats neither step.
  EXPECT_EQ(engine_->destroyCount, 1);
  EXPECT_EQ(trays_.calls().back().op, platform::RecordingTrayIcons::Op::Delete);
  EXPECT_EQ(std::count_if(trays_.calls().begin(), trays_.calls().end(),
                          [](const auto& call) { return call.op == platform::RecordingTrayIcons::Op::Delete; }),
            1);
}

TEST_F(MainWindowTest, TheWindowIsGoneBeforeTheEngineWaitsForItsUnregister) {
  CMain& main = OpenMain();
  std::optional<bool> shownWhileShuttingDown;
  // The hook runs while the engine is being destroyed and records whether the window is visible at
  // that moment.
  engine_->whileDestroying = [&] { shownWhileShuttingDown = main.isVisible(); };
  main.close();  // the caption's close box, Alt+F4
  engine_->whileDestroying = nullptr;
  // The optional is still empty if the engine was never destroyed on this road.
  ASSERT_TRUE(shownWhileShuttingDown.has_value()) << "the close shut the engine down";
  EXPECT_FALSE(*shownWhileShuttingDown);
  EXPECT_EQ(login_->closes, 1);
}

TEST_F(MainWindowTest, TheVolumesReadAtStartAreTheOnesTheCloseWritesBack) {
  // Row 1 is changed before OpenMain, because the volumes are read when the window opens. The test
  // then shows the same values reach the sliders and the session, and are written back unchanged.
  ASSERT_TRUE(g_db.ExecuteSql("UPDATE audio SET vol='1234', mic='65535' WHERE id=1"));
  CMain& main = OpenMain();
  EXPECT_EQ(main.m_mainPhone.Item<QSlider>(IDC_PHONE_SPEAKER)->value(), 1234);
  EXPECT_EQ(main.m_mainPhone.Item<QSlider>(IDC_PHONE_MIC)->value(), 65535);
  EXPECT_EQ(g_session.speakerVolume, 1234);
  EXPECT_EQ(g_session.micVolume, 65535);

  main.SendMessage(platform::WM_CLOSE);

  EXPECT_EQ(login_->closes, 1);
  EXPECT_EQ(Row1("audio", "vol"), "1234");
  EXPECT_EQ(Row1("audio", "mic"), "65535");
}

TEST_F(MainWindowTest, VolumesThatWereNeverReadAreNotWritten) {
  // The row cannot be read at start (it is missing); one that appears later
  // keeps what it holds.
  ASSERT_TRUE(g_db.ExecuteSql("DELETE FROM audio"));
  CMain& main = OpenMain();
  // With no row 1 at open, the speaker slider starts at 0. The row inserted afterwards must keep
  // "500" and "600", because the close writes back only volumes that were read.
  EXPECT_EQ(main.m_mainPhone.Item<QSlider>(IDC_PHONE_SPEAKER)->value(), 0);
  ASSERT_TRUE(g_db.ExecuteSql("INSERT INTO audio(id,shengka1,shengka2,vol,mic) VALUES(1,'*','*','500','600')"));

  main.SendMessage(platform::WM_CLOSE);

  EXPECT_EQ(login_->closes, 1);
  EXPECT_EQ(Row1("audio", "vol"), "500");
  EXPECT_EQ(Row1("audio", "mic"), "600");
}

TEST_F(MainWindowTest, ServiceCloseEndsTheRunWithoutRefusalOrSaveAndTheIconGoesWithTheWindow) {
  CMain& main = OpenMain();
  // A call id of 3 would make a window close refuse, and 999 would show up in the row if saved.
  // The service close does neither: no box appears and "32768" stays. It still ends the run and
  // destroys the engine once, while the tray icon stays as long as the window lives.
  g_session.callId = 3;
  g_session.speakerVolume = 999;

  CloseByService();

  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(login_->closes, 1);
  EXPECT_EQ(engine_->destroyCount, 1);
  EXPECT_EQ(Row1("audio", "vol"), "32768");
  EXPECT_TRUE(trays_.IconPresent());

  // A close of the main window that still arrives finds the agent gone.
  g_session.callId = -1;
  // This later WM_CLOSE finds the agent already gone, so the destroy count stays at 1.
  main.SendMessage(platform::WM_CLOSE);
  EXPECT_EQ(engine_->destroyCount, 1);

  // Destroying the window is what removes the icon the service close left in the tray.
  main_.reset();
  EXPECT_FALSE(trays_.IconPresent());
}

TEST_F(MainWindowTest, DestroyingTheWindowRemovesAnIconStillInTheTray) {
  OpenMain();
  CloseByService();
  ASSERT_TRUE(trays_.IconPresent());
  main_.reset();
  EXPECT_FALSE(trays_.IconPresent());
  EXPECT_EQ(engine_->destroyCount, 1);
}

}  // namespace
