// The three-way pad on the recording engine: its number rules and gates, its
// keys, its lines as the call callbacks drive them, its records, and how it
// ends with the softphone call and when it is closed.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "app/call_events.h"
#include "pages/page_registry.h"
#include "app/sip_events.h"
#include "pages/calling/dial_rules.h"
#include "pages/calling/duofang.h"
#include "pages/calling/duofang_ids.h"
#include "pages/calling/main_phone.h"
#include "pages/calling/main_phone_ids.h"
#include "platform/toolkit/skin.h"
#include "platform/sound/sound.h"
#include "resources/resource.h"
#include "session/command_channel.h"
#include "session/database.h"
#include "session/session_state.h"
#include "session/sip_agent.h"
#include "tests/support/phone_session.h"
#include "tests/support/test_run.h"
#include "tests/support/call_record_rows.h"
#include "tests/support/ready_bound.h"

using kivola::test::kReadyMs;

namespace {

using sip::CallState;

// Each test starts with a confirmed softphone call on the fake engine, because the three-way
// button shows only then; clicking it registers the pad in g_pages.duofang.
class DuofangTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_ = std::make_unique<TestRun>();
    engine_ = &run_->Engine();
    ASSERT_TRUE(StartPhoneSession());
    phone_ = std::make_unique<CMainPhone>();
    phone_->Create(nullptr);
    phone_->show();
    // A connected softphone call, as the pad needs one.
    phone_->NumberBox()->setEditText("02112345678");
    phone_->OnBnClickedCall();
    // Kept so tests can end the softphone call itself and check what that does to the pad.
    mainCall_ = g_session.callId;
    Report(mainCall_, CallState::Confirmed);
    ASSERT_TRUE(phone_->IsItemVisible(IDC_PHONE_THREE_WAY));
    phone_->SendCommand(IDC_PHONE_THREE_WAY, platform::Notify::Clicked);
    pad_ = g_pages.duofang;
    ASSERT_NE(pad_, nullptr);
  }

  // The page goes first, then the run that owns the engine that engine_ points into.
  void TearDown() override {
    phone_.reset();
    run_.reset();
  }

  // Sets the state on the fake engine, then calls the same callback the engine would, so pages
  // react as they would to a real report.
  void Report(int callId, CallState state) {
    engine_->calls[callId].state = state;
    on_call_state(callId);
  }

  void Dial(const char* number) {
    pad_->NumberBox()->setEditText(QString::fromUtf8(number));
    pad_->OnBnClickedCall();
  }

  QString Line(int id) const { return pad_->ItemText(id); }

  // Rows come out as "callphone|lx|recordname|calltype"; in the tests lx is 1 for an answered call
  // and 0 for one hung up while dialling.
  static std::vector<std::string> Rows() { return CallRecordRows({"callphone", "lx", "recordname", "calltype"}); }

  std::unique_ptr<TestRun> run_;
  FakeEngine* engine_ = nullptr;
  RecordingCommands commands_;
  platform::RecordingSounds sounds_;
  std::unique_ptr<CMainPhone> phone_;
  CDuofang* pad_ = nullptr;
  int mainCall_ = -1;
};

TEST_F(DuofangTest, OpensWithItsPromptBesideTheMainWindowAndAnEmptyBox) {
  EXPECT_EQ(pad_->windowTitle(), "第三个人通话");
  EXPECT_EQ(Line(IDC_DUOFANG_LINE1), "请输入第三个人电话号码");
  EXPECT_EQ(pad_->NumberBox()->count(), 0) << "no leading entry, no calls recorded yet";
  EXPECT_FALSE(g_duofangDialGuard);
}

// Each refusal leaves no call and no dial guard; a low balance is refused silently, and the rest
// beep.
TEST_F(DuofangTest, NumberRulesPlanAndBalanceRefusals) {
  struct Case {
    const char* number;
    const char* plan;
    float balance;
    const char* line;
    bool errorSound;
  };
  const Case cases[] = {
      {"", "A01", 12.5f, "您输入您要拨打的号码!", true},
      {"123456789", "A01", 12.5f, "固定电话必须+区号!", true},
      {"0123456789012345", "A01", 12.5f, "您输入的号码格式错误!", true},
      {"0012345678", "by", 12.5f, "包月套餐不允许拨打国际!", true},
      {"0012345678", "bi", 12.5f, "包月套餐不允许拨打国际!", true},
      {"0012345678", "by", 0.05f, "您的账户余额不足", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    g_session.planCode = c.plan;
    g_session.balance = c.balance;
    sounds_.played.clear();
    Dial(c.number);
    EXPECT_EQ(Line(IDC_DUOFANG_LINE1), QString::fromUtf8(c.line));
    EXPECT_EQ(g_session.duofangCallId, -1);
    EXPECT_FALSE(g_duofangDialGuard);
    // Counts as a beep only if the last sound played is the error wave.
    const bool beeped = !sounds_.played.empty() && sounds_.played.back().id == IDR_WAVE_ERROR;
    EXPECT_EQ(beeped, c.errorSound);
  }
}

// Under the "by" plan a domestic mobile passes, gains its leading zero and is dialled with PCMA at
// 200; the dial guard is armed for 10000 ms.
TEST_F(DuofangTest, AMobileNumberIsDialledWithALeadingZeroUnderPcma) {
  g_session.planCode = "by";
  Dial("13912345678");
  ASSERT_NE(g_session.duofangCallId, -1);
  EXPECT_EQ(engine_->calls[g_session.duofangCallId].remoteUri, "sip:013912345678@127.0.0.1:5060");
  EXPECT_EQ(engine_->codecPriorities["PCMA/8000"], 200);
  EXPECT_EQ(Line(IDC_DUOFANG_LINE1), "开始拨打: 013912345678");
  EXPECT_EQ(Line(IDC_DUOFANG_LINE2), "00:00:00");
  EXPECT_TRUE(g_session.hangUpDuofangWithCall);
  EXPECT_TRUE(g_duofangDialGuard);
  EXPECT_EQ(pad_->TimerInterval(TIMER_DUOFANG_DIAL_GUARD), 10000);
}

// While a call exists a second click changes nothing; after it ends, the still-running guard
// refuses until its timer fires and disarms it.
TEST_F(DuofangTest, ASecondCallIsRefusedWhileTheGateRunsAndAClickDuringACallDoesNothing) {
  Dial("02187654321");
  const int call = g_session.duofangCallId;
  ASSERT_NE(call, -1);
  Dial("02187654322");
  EXPECT_EQ(g_session.duofangCallId, call);
  EXPECT_EQ(Line(IDC_DUOFANG_LINE1), "开始拨打: 02187654321") << "a click while the call exists changes nothing";
  Report(call, CallState::Disconnected);
  Dial("02187654322");
  EXPECT_EQ(Line(IDC_DUOFANG_LINE1), "您拨打间隔过快,请稍后..");
  ASSERT_TRUE(pad_->FireTimer(TIMER_DUOFANG_DIAL_GUARD));
  EXPECT_FALSE(pad_->IsTimerArmed(TIMER_DUOFANG_DIAL_GUARD));
  Dial("02187654322");
  EXPECT_NE(g_session.duofangCallId, -1);
}

TEST_F(DuofangTest, KeysDuringItsCallSendDtmfToTheThirdPartyOnly) {
  pad_->OnBnClickedKey('5');
  EXPECT_TRUE(engine_->dtmf.empty()) << "no call yet";
  Dial("02187654321");
  const int call = g_session.duofangCallId;
  engine_->dtmf.clear();
  // The key with command id 1011 sends "0", as the expected list shows; both digits go to the
  // pad's call, not to the softphone call.
  pad_->SendCommand(1011, platform::Notify::Clicked);
  pad_->SendCommand(IDC_DUOFANG_KEY_POUND, platform::Notify::Clicked);
  EXPECT_EQ(engine_->dtmf, (std::vector<std::pair<int, std::string>>{{call, "0"}, {call, "#"}}));
  ASSERT_FALSE(sounds_.played.empty());
  EXPECT_EQ(sounds_.played.back().id, IDR_WAVE_KEYPOUND);
}

// Early shows ringing and Confirmed shows talking and starts the talking timer. Moving the start
// back 3725 s, that is 3600 + 120 + 5, makes the next tick show 01:02:05.
TEST_F(DuofangTest, TheCallMovesThroughItsLinesAndItsEndWritesARowAndRefillsTheBox) {
  Dial("02187654321");
  const int call = g_session.duofangCallId;
  Report(call, CallState::Early);
  EXPECT_EQ(Line(IDC_DUOFANG_LINE1), "正在震铃: 02187654321");
  Report(call, CallState::Confirmed);
  EXPECT_EQ(Line(IDC_DUOFANG_LINE1), "开始通话: 02187654321");
  EXPECT_EQ(pad_->TimerInterval(TIMER_DUOFANG_TALKING), 984);
  EXPECT_EQ(g_session.duofangAnswered, "1");
  g_session.duofangStart -= 3725;  // an hour, two minutes and five seconds ago
  ASSERT_TRUE(pad_->FireTimer(TIMER_DUOFANG_TALKING));
  EXPECT_EQ(Line(IDC_DUOFANG_LINE2), "01:02:05");
  // The end stops the timer, frees the call id, writes the record and refills the box with the
  // number while emptying its text.
  Report(call, CallState::Disconnected);
  EXPECT_EQ(Line(IDC_DUOFANG_LINE1), "通话结束: 02187654321");
  EXPECT_FALSE(pad_->IsTimerArmed(TIMER_DUOFANG_TALKING));
  EXPECT_EQ(g_session.duofangCallId, -1);
  EXPECT_EQ(Rows(), std::vector<std::string>{"02187654321|1|(null)|soft"});
  EXPECT_TRUE(pad_->NumberBox()->currentText().isEmpty());
  ASSERT_EQ(pad_->NumberBox()->count(), 1);
  EXPECT_EQ(pad_->NumberBox()->itemText(0), "02187654321");
}

// Editing clears the prompt; hanging up with no call sends nothing to the engine and only restores
// the prompt and empties the box.
TEST_F(DuofangTest, HangingUpWithoutACallRestoresThePrompt) {
  pad_->NumberBox()->setEditText("0218");
  pad_->OnCbnEditchangeNumber();
  EXPECT_TRUE(Line(IDC_DUOFANG_LINE1).isEmpty());
  pad_->OnBnClickedHangup();
  EXPECT_TRUE(engine_->hangups.empty());
  EXPECT_EQ(Line(IDC_DUOFANG_LINE1), "请输入第三个人电话号码");
  EXPECT_TRUE(Line(IDC_DUOFANG_LINE2).isEmpty());
  EXPECT_TRUE(pad_->NumberBox()->currentText().isEmpty());
}

// The hangup is sent at once, but the lines change only when the disconnect is reported; the
// unanswered call is recorded with lx 0.
TEST_F(DuofangTest, HangingUpADiallingCallLeavesTheLinesToItsEndReport) {
  Dial("02187654321");
  const int call = g_session.duofangCallId;
  pad_->OnBnClickedHangup();
  EXPECT_EQ(engine_->hangups.back(), std::make_pair(call, 0));
  EXPECT_EQ(Line(IDC_DUOFANG_LINE1), "开始拨打: 02187654321");
  Report(call, CallState::Disconnected);
  EXPECT_EQ(Line(IDC_DUOFANG_LINE1), "通话结束: 02187654321");
  EXPECT_EQ(Rows(), std::vector<std::string>{"02187654321|0|(null)|soft"});
}

// Closing hangs up the call and unregisters the pad at once, and frees it later; the record then
// depends only on the disconnect report.
TEST_F(DuofangTest, ClosingThePadHangsItsCallUpAndTheRecordIsWrittenAfterwards) {
  Dial("02187654321");
  const int call = g_session.duofangCallId;
  Report(call, CallState::Confirmed);
  const QPointer<CDuofang> pad(pad_);
  pad_->SendMessage(platform::WM_CLOSE);
  EXPECT_EQ(engine_->hangups.back(), std::make_pair(call, 0));
  EXPECT_FALSE(g_session.hangUpDuofangWithCall);
  EXPECT_EQ(g_pages.duofang, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return pad.isNull(); }, kReadyMs)) << "the closed pad is freed";
  // The end arrives after the pad has gone: the row is written all the same.
  Report(call, CallState::Disconnected);
  EXPECT_EQ(g_session.duofangCallId, -1);
  EXPECT_EQ(Rows(), std::vector<std::string>{"02187654321|1|(null)|soft"});
}

// Ending the softphone call hangs up the third party, and its disconnect closes the pad; both
// calls leave answered records.
TEST_F(DuofangTest, TheEndOfTheSoftphoneCallEndsTheThirdPartysCallAndClosesThePad) {
  Dial("02187654321");
  const int call = g_session.duofangCallId;
  Report(call, CallState::Confirmed);
  Report(mainCall_, CallState::Disconnected);
  EXPECT_EQ(engine_->hangups.back(), std::make_pair(call, 0));
  EXPECT_FALSE(g_session.hangUpDuofangWithCall);
  Report(call, CallState::Disconnected);
  EXPECT_TRUE(QTest::qWaitFor([] { return g_pages.duofang == nullptr; }, kReadyMs));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"02112345678|1|(null)|soft", "02187654321|1|(null)|soft"}));
}

TEST_F(DuofangTest, EnterCallsAndEscapeIsSwallowed) {
  pad_->NumberBox()->setEditText("02187654321");
  // Return goes to the box's line edit directly, as typing into the box would.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(pad_->NumberBox()->lineEdit(), &enter);
  EXPECT_NE(g_session.duofangCallId, -1);
  QTest::keyClick(pad_, Qt::Key_Escape);
  EXPECT_TRUE(pad_->isVisible());
}

// The skin is loaded before the pad is opened again, so the new pad is built with it; one tick of
// the talking timer fills the duration line before both windows are saved.
TEST_F(DuofangTest, ScreenshotOfThePadDuringItsCall) {
  platform::dsLoadSkin(qEnvironmentVariable("KIVOLA_SOURCE_DIR") + "/resources/Skin", 0);
  phone_->SendCommand(IDC_PHONE_THREE_WAY, platform::Notify::Clicked);
  pad_ = g_pages.duofang;
  Dial("02187654321");
  Report(g_session.duofangCallId, CallState::Confirmed);
  ASSERT_TRUE(pad_->FireTimer(TIMER_DUOFANG_TALKING));
  const QString folder = QStringLiteral(KIVOLA_ARTIFACT_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_TRUE(pad_->grab().save(folder + "/three_way_pad.png"));
  EXPECT_TRUE(phone_->grab().save(folder + "/softphone_page.png"));
  platform::dsExitSkin();
}

// Opening again destroys the first pad and registers a new one.
TEST_F(DuofangTest, ReopeningBuildsANewPad) {
  const QPointer<CDuofang> first(pad_);
  phone_->SendCommand(IDC_PHONE_THREE_WAY, platform::Notify::Clicked);
  EXPECT_TRUE(first.isNull());
  EXPECT_NE(g_pages.duofang, nullptr);
}

}  // namespace
