// The softphone page and the call state machine on the recording engine: the
// engine's reports are played in by hand, one state at a time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/call_events.h"
#include "pages/page_registry.h"
#include "app/sip_events.h"
#include "pages/calling/dial_rules.h"
#include "pages/calling/main_phone.h"
#include "pages/calling/main_phone_ids.h"
#include "platform/sound/sound.h"
#include "resources/resource.h"
#include "session/command_channel.h"
#include "session/database.h"
#include "session/session_state.h"
#include "session/sip_agent.h"
#include "tests/support/phone_session.h"
#include "tests/support/test_run.h"

namespace {

using sip::CallState;

// One call record as read by Rows, with fields in the order of its SELECT.
struct CdrRow {
  std::string callphone, username, lx, calldate, recordname, calltype;
};

// Each test runs on a fresh TestRun and phone session with a shown CMainPhone page. Engine reports
// are delivered by calling the call-event handlers directly.
class MainPhoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_ = std::make_unique<TestRun>();
    ASSERT_TRUE(run_->Valid());
    engine_ = &run_->Engine();
    ASSERT_TRUE(StartPhoneSession());
    // The trailing slash matters: the recording path is this folder and the file name joined with
    // nothing between them.
    g_session.recordFolder = run_->Folder().toStdString() + "/";
    // Set so a three-way call is hung up together with the main call, which the three-way test
    // checks.
    g_session.hangUpDuofangWithCall = true;
    page_ = std::make_unique<CMainPhone>();
    page_->Create(nullptr);
    page_->show();
  }

  void TearDown() override {
    // The page is destroyed before the run it was built on.
    page_.reset();
    run_.reset();
  }

  QString Line(int id) const { return page_->ItemText(id); }

  // Sets the number box text and calls the call-button handler, skipping the key filter.
  void Dial(const QString& number) {
    page_->NumberBox()->setEditText(number);
    page_->OnBnClickedCall();
  }

  // Writes the state and last status code into the engine's record of the call, then runs
  // on_call_state, which reads them back from there; status defaults to 0.
  void Report(int callId, CallState state, int status = 0) {
    engine_->calls[callId].state = state;
    engine_->calls[callId].lastStatusCode = status;
    on_call_state(callId);
  }

  // Adds the call to the engine as incoming under the next id, counting from 100, then announces
  // it on the session's account.
  int Incoming(const std::string& remoteInfo) {
    const int id = nextIncoming_++;
    sip::CallInfo info;
    info.id = id;
    info.state = CallState::Incoming;
    info.incoming = true;
    info.remoteInfo = remoteInfo;
    engine_->calls[id] = info;
    on_incoming_call(g_session.accountId, id);
    return id;
  }

  // Ordered by id, so rows come in the order they were written.
  std::vector<CdrRow> Rows() const {
    std::vector<CdrRow> rows;
    const auto query = g_db.Prepare(
        "SELECT callphone,username,lx,calldate,recordname,calltype FROM usercdr ORDER BY id");
    while (query->NextRow()) {
      rows.push_back({query->ColumnText(0), query->ColumnText(1), query->ColumnText(2),
                      query->ColumnText(3), query->ColumnText(4), query->ColumnText(5)});
    }
    return rows;
  }

  bool Played(int id) const { return sounds_.HasPlayed(id); }

  std::unique_ptr<TestRun> run_;
  FakeEngine* engine_ = nullptr;  // the run's engine
  RecordingCommands commands_;
  platform::RecordingSounds sounds_;
  std::unique_ptr<CMainPhone> page_;
  // The next id that Incoming hands out.
  int nextIncoming_ = 100;
};

TEST_F(MainPhoneTest, AtStartTheLinesShowTheDialRulesAndAPingGoesOut) {
  EXPECT_EQ(Line(IDC_PHONE_LINE1), "拨号规则:");
  EXPECT_EQ(Line(IDC_PHONE_LINE2), "国内: 手机直拨 固定 + 区号");
  EXPECT_EQ(Line(IDC_PHONE_LINE3), "国际: 00 + 国家代码 + 号码");
  EXPECT_EQ(Line(IDC_PHONE_LINE4), "内网:直接呼叫对方Kivola号码");
  // Exactly one ping goes out when the page is created; the ping timer sends another each time it
  // fires.
  EXPECT_EQ(commands_.lines, std::vector<std::string>{"ping,60001"});
  EXPECT_EQ(page_->TimerInterval(TIMER_PHONE_PING), 21000);
  ASSERT_TRUE(page_->FireTimer(TIMER_PHONE_PING));
  EXPECT_EQ(commands_.lines.size(), 2u);
  // Entry 0 of the number box is the free service number.
  EXPECT_EQ(page_->NumberBox()->itemText(0), "8000(免费客服)");
}

TEST_F(MainPhoneTest, AnOutgoingCallMovesThroughItsStatusesAndWritesItsRow) {
  struct Case {
    bool answered;
    const char* lx;
  };
  for (const Case c : {Case{true, "1"}, Case{false, "0"}}) {
    SCOPED_TRACE(c.lx);
    // Cleared each round so the second Dial is not refused as too soon after the first.
    g_phoneDialGuard = false;
    g_db.ExecuteSql("DELETE FROM usercdr");
    Dial("13912345678");
    ASSERT_NE(g_session.callId, -1);
    const int id = g_session.callId;
    EXPECT_EQ(engine_->calls[id].remoteUri, "sip:013912345678@127.0.0.1:5060");
    EXPECT_EQ(Line(IDC_PHONE_LINE1), "拨打号码: 013912345678");
    EXPECT_EQ(Line(IDC_PHONE_LINE2), "号码状态: 准备拨打..");
    EXPECT_EQ(Line(IDC_PHONE_LINE3), "通话时长: 00:00:00");
    // Calling, then ringing on 180. An answered call then reaches 200, which shows the three-way
    // button, hides the fourth line and arms the talking timer.
    Report(id, CallState::Calling);
    EXPECT_EQ(Line(IDC_PHONE_LINE2), "号码状态: 开始拨打..");
    Report(id, CallState::Early, 180);
    EXPECT_EQ(Line(IDC_PHONE_LINE2), "号码状态: 正在震铃..");
    if (c.answered) {
      Report(id, CallState::Confirmed, 200);
      EXPECT_EQ(Line(IDC_PHONE_LINE2), "号码状态: 正在通话..");
      EXPECT_TRUE(page_->IsItemVisible(IDC_PHONE_THREE_WAY));
      EXPECT_FALSE(page_->IsItemVisible(IDC_PHONE_LINE4));
      EXPECT_TRUE(page_->IsTimerArmed(TIMER_PHONE_TALKING));
    }
    sounds_.played.clear();
    // The unanswered round ends with 487. Either way the call id is cleared and the hang-up sound
    // plays.
    Report(id, CallState::Disconnected, c.answered ? 200 : 487);
    EXPECT_EQ(Line(IDC_PHONE_LINE2), "号码状态: 通话完毕..");
    EXPECT_EQ(g_session.callId, -1);
    EXPECT_FALSE(page_->IsItemVisible(IDC_PHONE_THREE_WAY));
    EXPECT_TRUE(page_->IsItemVisible(IDC_PHONE_LINE4));
    EXPECT_FALSE(page_->IsTimerArmed(TIMER_PHONE_TALKING));
    EXPECT_TRUE(Played(IDR_WAVE_HANGUP));
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].callphone, "013912345678");
    EXPECT_EQ(rows[0].username, "alice");
    // lx is 1 for the answered call and 0 for the other.
    EXPECT_EQ(rows[0].lx, c.lx);
    // calldate holds month, day, hour and minute of the current local time.
    EXPECT_EQ(rows[0].calldate, QDateTime::currentDateTime().toString("MM-dd HH:mm").toStdString());
    EXPECT_EQ(rows[0].recordname, "(null)") << "the switch is off";
    EXPECT_EQ(rows[0].calltype, "soft");
    // Entry 1 follows the free number, so the list was rebuilt from the new record.
    EXPECT_EQ(page_->NumberBox()->itemText(1), "013912345678") << "recent numbers refreshed";
  }
}

TEST_F(MainPhoneTest, TheFreeServiceNumberDialsWithNoBalanceAndLeavesNoRow) {
  // A zero balance does not stop the free number; that call also gets no three-way button and
  // writes no record.
  g_session.balance = 0;
  page_->NumberBox()->setCurrentIndex(0);
  page_->OnBnClickedCall();
  ASSERT_NE(g_session.callId, -1);
  EXPECT_EQ(g_session.callNumber, "8000");
  const int id = g_session.callId;
  Report(id, CallState::Calling);
  Report(id, CallState::Confirmed, 200);
  EXPECT_EQ(Line(IDC_PHONE_LINE2), "号码状态: 正在通话..");
  EXPECT_FALSE(page_->IsItemVisible(IDC_PHONE_THREE_WAY));
  Report(id, CallState::Disconnected, 200);
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(Played(IDR_WAVE_HANGUP));
}

TEST_F(MainPhoneTest, ARecordedCallNamesItsFileAndAFailedRecorderNamesNone) {
  g_session.recordSwitch = "1";
  // The engine writes real files for its recorders.
  engine_->recorderWritesFiles = true;
  Dial("02112345678");
  int id = g_session.callId;
  // The first Calling report creates the recorder, named from the folder and recordingFileName.
  Report(id, CallState::Calling);
  ASSERT_EQ(engine_->recorders.size(), 1u);
  const std::string path = engine_->recorders.begin()->second;
  EXPECT_EQ(path, g_session.recordFolder + g_session.recordingFileName);
  // A repeated Calling report makes no second recorder.
  Report(id, CallState::Calling);
  EXPECT_EQ(engine_->recorders.size(), 1u) << "a repeated report makes no second recorder";
  // The end destroys the recorder and clears recorderId.
  Report(id, CallState::Disconnected, 487);
  EXPECT_EQ(g_session.recorderId, -1);
  EXPECT_EQ(engine_->destroyedRecorders.size(), 1u);

  // Clears the dial guard so the next call is allowed at once.
  g_phoneDialGuard = false;
  // A nonzero result makes the engine fail to create a recorder. The call goes on, but the status
  // line reports the recording failure and keeps it after the end.
  engine_->recorderCreateResult = 1;
  Dial("02112345679");
  id = g_session.callId;
  Report(id, CallState::Calling);
  EXPECT_EQ(Line(IDC_PHONE_LINE2), "号码状态: 录音失败..") << "the user learns it is not recorded";
  EXPECT_TRUE(page_->IsTimerArmed(TIMER_PHONE_DIALING)) << "the call goes on";
  Report(id, CallState::Disconnected, 487);
  EXPECT_EQ(Line(IDC_PHONE_LINE2), "号码状态: 录音失败..") << "and still after the call";

  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  // Date and time of the call, then the number, then .wav.
  const QRegularExpression name(
      "^\\d{4}年\\d{2}月\\d{2}日\\d{2}点\\d{2}分\\d{2}秒02112345678\\.wav$");
  EXPECT_TRUE(name.match(QString::fromStdString(rows[0].recordname)).hasMatch())
      << rows[0].recordname;
  EXPECT_EQ(rows[1].recordname, "(null)") << "no file was made";
}

TEST_F(MainPhoneTest, TheRecordingNameKeepsOnlyTheNumbersDigits) {
  // Only the digits of the number go into the name: the single digit in this text gives "8", and
  // the slashes are dropped.
  const std::string name = RecordingFileName(0, "../../etc/passwd8");
  EXPECT_EQ(name.find('/'), std::string::npos);
  EXPECT_TRUE(name.ends_with("秒8.wav")) << name;
}

TEST_F(MainPhoneTest, AnIncomingCallRingsIsAnsweredAndEndsWithoutRowOrHangUpSound) {
  // The quoted display name is twelve characters; the first line keeps only nine of them, as the
  // caller-text test traces.
  const int id = Incoming("\"张三李四王五赵六钱七孙八\" <sip:13800138000@127.0.0.1>");
  EXPECT_EQ(g_session.incomingCallId, id);
  ASSERT_FALSE(engine_->answers.empty());
  // An incoming call is answered with 180 at once, and the ring plays looped.
  EXPECT_EQ(engine_->answers.back(), std::make_pair(id, 180));
  EXPECT_EQ(Line(IDC_PHONE_LINE1), "外部呼入:张三李四王五赵六钱");
  EXPECT_EQ(Line(IDC_PHONE_LINE3), "通话时长: 00:00:00");
  EXPECT_TRUE(page_->IsItemVisible(IDC_PHONE_ANSWER));
  EXPECT_FALSE(page_->IsItemVisible(IDC_PHONE_CALL));
  ASSERT_FALSE(sounds_.played.empty());
  EXPECT_EQ(sounds_.played.back().id, IDR_WAVE_RING);
  EXPECT_TRUE(sounds_.played.back().loop);
  Report(id, CallState::Early, 180);
  EXPECT_EQ(Line(IDC_PHONE_LINE2), "号码状态: 正在震铃..");

  // A second call while this one rings is busy and changes nothing.
  const QString line1 = Line(IDC_PHONE_LINE1);
  // A second incoming call while the first rings is answered with 486 and changes no line or id.
  const int second = Incoming("<sip:777@127.0.0.1>");
  EXPECT_EQ(engine_->answers.back(), std::make_pair(second, 486));
  EXPECT_EQ(g_session.incomingCallId, id);
  EXPECT_EQ(Line(IDC_PHONE_LINE1), line1);

  // Dialling is refused while it rings.
  Dial("02112345678");
  EXPECT_EQ(g_session.callId, -1);
  EXPECT_EQ(Line(IDC_PHONE_LINE1), "外部呼入中,请先接听或挂断!");

  // The answer button sends 200; the ring stops on the Confirmed report, as the stop count shows.
  page_->SendCommand(IDC_PHONE_ANSWER, platform::Notify::Clicked);
  EXPECT_EQ(engine_->answers.back(), std::make_pair(id, 200));
  const int stopsBefore = sounds_.stops;
  Report(id, CallState::Confirmed, 200);
  EXPECT_GT(sounds_.stops, stopsBefore) << "the ring stops";
  EXPECT_EQ(Line(IDC_PHONE_LINE2), "号码状态: 正在通话..");
  EXPECT_TRUE(page_->IsTimerArmed(TIMER_PHONE_TALKING));

  sounds_.played.clear();
  // The end of an incoming call clears incomingCallId and swaps the answer button back for the
  // call button. It plays no hang-up sound and writes no record.
  Report(id, CallState::Disconnected, 200);
  EXPECT_EQ(g_session.incomingCallId, -1);
  EXPECT_EQ(Line(IDC_PHONE_LINE2), "号码状态: 通话完毕..");
  EXPECT_TRUE(page_->IsItemVisible(IDC_PHONE_CALL));
  EXPECT_FALSE(page_->IsItemVisible(IDC_PHONE_ANSWER));
  EXPECT_FALSE(page_->IsTimerArmed(TIMER_PHONE_TALKING));
  EXPECT_FALSE(Played(IDR_WAVE_HANGUP));
  EXPECT_TRUE(Rows().empty());
}

TEST_F(MainPhoneTest, ACallTheEngineRefusesShowsAFailure) {
  // A nonzero result makes the engine refuse the call: no call id, a failure line and the error
  // sound.
  engine_->makeCallResult = 1;
  Dial("02112345678");
  EXPECT_EQ(g_session.callId, -1);
  EXPECT_EQ(Line(IDC_PHONE_LINE2), "号码状态: 呼叫失败..");
  ASSERT_FALSE(sounds_.played.empty());
  EXPECT_EQ(sounds_.played.back().id, IDR_WAVE_ERROR);
}

TEST_F(MainPhoneTest, ASecondCallWithinTheGuardIsRefusedUntilItsTimerFires) {
  Dial("02112345678");
  const int id = g_session.callId;
  Report(id, CallState::Disconnected, 487);
  // Dialling right after a call has ended is refused by a 10-second guard; firing its timer clears
  // it, and the next dial goes through.
  Dial("02112345678");
  EXPECT_EQ(Line(IDC_PHONE_LINE1), "您拨打间隔过快,请稍后..");
  EXPECT_EQ(page_->TimerInterval(TIMER_PHONE_DIAL_GUARD), 10000);
  ASSERT_TRUE(page_->FireTimer(TIMER_PHONE_DIAL_GUARD));
  EXPECT_FALSE(page_->IsTimerArmed(TIMER_PHONE_DIAL_GUARD));
  Dial("02112345678");
  EXPECT_NE(g_session.callId, -1);
}

TEST_F(MainPhoneTest, KeysTypeAtTheCaretAndSendDtmfOnlyOnAnOutgoingCall) {
  // The key button used here types 5. Posted events are delivered so the typed key reaches the
  // box.
  page_->SendCommand(1005, platform::Notify::Clicked);
  QCoreApplication::sendPostedEvents();
  // With no call, a key types into the box, plays its own sound and sends no DTMF.
  EXPECT_EQ(page_->NumberBox()->currentText(), "5");
  EXPECT_TRUE(engine_->dtmf.empty());
  EXPECT_TRUE(Played(IDR_WAVE_KEY5));
  EXPECT_EQ(Line(IDC_PHONE_LINE1), "") << "typing into an empty box clears the rules";

  Dial("02112345678");
  // During an outgoing call, the pound key sends "#" as DTMF on that call.
  page_->SendCommand(IDC_PHONE_KEY_POUND, platform::Notify::Clicked);
  QCoreApplication::sendPostedEvents();
  ASSERT_EQ(engine_->dtmf.size(), 1u);
  EXPECT_EQ(engine_->dtmf[0], std::make_pair(g_session.callId, std::string("#")));
  EXPECT_EQ(Line(IDC_PHONE_LINE1), "拨打号码: 02112345678") << "no line changes during a call";
}

TEST_F(MainPhoneTest, TheKeyFilterPassesDigitsAndEditingKeysOnly) {
  QComboBox* box = page_->NumberBox();
  QApplication::setActiveWindow(page_.get());
  box->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), box);
  // The letter is filtered out, and each digit plays its key sound.
  QTest::keyClicks(box, "0a2");
  EXPECT_EQ(box->currentText(), "02");
  EXPECT_TRUE(Played(IDR_WAVE_KEY2));
  QTest::keyClick(box, Qt::Key_Backspace);
  EXPECT_EQ(box->currentText(), "0");
  EXPECT_TRUE(Played(IDR_WAVE_BACKSPACE));
  // Escape does not hide the page.
  QTest::keyClick(box, Qt::Key_Escape);
  EXPECT_TRUE(page_->isVisible());
  box->setEditText("02112345678");
  // Return places the call.
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_NE(g_session.callId, -1) << "Enter calls";
}

TEST_F(MainPhoneTest, EnterDialsWhatWasTypedNeverARecentNumberItBegins) {
  struct Case {
    // Each recent number begins with the typed text but is longer.
    const char* recent;  // a number of the call records
    const char* typed;   // the start of it, typed key by key
  } const cases[] = {{"02012345678", "020"}, {"021123456789", "02112345678"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(g_db.ExecuteSql("DELETE FROM usercdr"));
    ASSERT_TRUE(g_db.ExecuteSql(
        "INSERT INTO usercdr(callphone,username,lx,calldate,calltype) VALUES(?,'alice','1','x','soft')",
        {c.recent}));
    // Each case starts from one record, a rebuilt number list, no calls, no current call and an
    // open dial guard.
    page_->RefreshRecentNumbers();
    engine_->calls.clear();
    g_session.callId = -1;
    if (page_->IsTimerArmed(TIMER_PHONE_DIAL_GUARD)) page_->FireTimer(TIMER_PHONE_DIAL_GUARD);

    QComboBox* box = page_->NumberBox();
    box->setEditText(QString());
    QApplication::setActiveWindow(page_.get());
    box->setFocus();
    QTest::keyClicks(box, c.typed);
    EXPECT_EQ(box->currentText(), c.typed) << "nothing is completed into the box";
    QTest::keyClick(box, Qt::Key_Return);

    // The typed text, not the longer recent number, is what is dialled; both start with 0, so no 0
    // is added to the URI.
    EXPECT_EQ(g_session.callNumber, c.typed);
    for (const auto& [id, call] : engine_->calls) {
      EXPECT_EQ(call.remoteUri, std::string("sip:") + c.typed + "@127.0.0.1:5060");
    }
    // Two entries: the free number and the one record.
    EXPECT_EQ(box->count(), 2) << "the list still holds the free number and the recent one";
  }
}

TEST_F(MainPhoneTest, DeletingTheLastCharacterBringsTheDialRulesBack) {
  QComboBox* box = page_->NumberBox();
  QApplication::setActiveWindow(page_.get());
  box->setFocus();
  QTest::keyClicks(box, "1");
  EXPECT_EQ(Line(IDC_PHONE_LINE1), "");
  // Deleting the only character brings the dial rules back.
  QTest::keyClick(box, Qt::Key_Backspace);
  EXPECT_EQ(Line(IDC_PHONE_LINE1), "拨号规则:");
}

TEST_F(MainPhoneTest, TheDurationCountsFromTheAnswer) {
  Dial("02112345678");
  Report(g_session.callId, CallState::Confirmed, 200);
  // 3661 seconds ago: 3600 + 60 + 1 gives 01:01:01 when the talking timer recomputes the duration
  // from callStart.
  g_session.callStart = QDateTime::currentSecsSinceEpoch() - 3661;
  ASSERT_TRUE(page_->FireTimer(TIMER_PHONE_TALKING));
  EXPECT_EQ(Line(IDC_PHONE_LINE3), "通话时长: 01:01:01");
}

TEST_F(MainPhoneTest, AHangUpTheEngineCompletesAtOnceRestoresTheDialRules) {
  Dial("02112345678");
  // The fake engine ends nothing by itself: a call with no answer yet is
  // left to its report.
  page_->OnBnClickedHangup();
  // Before an answer, hang-up asks the engine to end the call with code 0 and leaves the lines as
  // they were.
  EXPECT_EQ(engine_->hangups.back(), std::make_pair(g_session.callId, 0));
  EXPECT_EQ(Line(IDC_PHONE_LINE2), "号码状态: 准备拨打..");
  Report(g_session.callId, CallState::Disconnected, 487);
  // Once the end is reported, hang-up restores the dial rules and empties the number box.
  page_->OnBnClickedHangup();
  EXPECT_EQ(Line(IDC_PHONE_LINE1), "拨号规则:");
  EXPECT_EQ(page_->NumberBox()->currentText(), "");
}

TEST_F(MainPhoneTest, TheRecordBoxSetsTheSwitchAndItsRow) {
  page_->CheckItem(IDC_PHONE_RECORD, true);
  // Checking the box sets the switch and stores it in the recordpath row with id 1.
  page_->OnBnClickedRecord();
  EXPECT_EQ(g_session.recordSwitch, "1");
  const auto query = g_db.Prepare("SELECT recordboot FROM recordpath WHERE id=1");
  ASSERT_TRUE(query->NextRow());
  EXPECT_EQ(query->ColumnText(0), "1");
}

TEST_F(MainPhoneTest, MediaConnectsTheCallToTheDeviceAndTheRecorder) {
  g_session.recordSwitch = "1";
  Dial("02112345678");
  const int id = g_session.callId;
  Report(id, CallState::Calling);
  // Media turns active on conference slot 3, and the session keeps that slot.
  engine_->calls[id].mediaStatus = sip::MediaStatus::Active;
  engine_->calls[id].confSlot = 3;
  on_call_media_state(id);
  EXPECT_EQ(g_session.callConfSlot, 3);
  const auto& c = engine_->connections;
  const int recorder = g_session.recorderPort;
  // The expected links are call to recorder, slot 0 to recorder, and both directions between the
  // call and slot 0.
  for (const auto& link : {std::make_pair(3, recorder), std::make_pair(0, recorder),
                           std::make_pair(3, 0), std::make_pair(0, 3)}) {
    EXPECT_NE(std::find(c.begin(), c.end(), link), c.end()) << link.first << "->" << link.second;
  }
}

TEST_F(MainPhoneTest, AThreeWayCallThatEndsWhileItsPadIsClosedStillWritesItsRow) {
  Dial("02112345678");
  const int main = g_session.callId;
  Report(main, CallState::Confirmed, 200);
  g_session.duofangNumber = "02187654321";
  // The three-way leg is made directly on the engine, with its id written into duofangCallId.
  engine_->MakeCall(g_session.accountId, "sip:02187654321@127.0.0.1:5060", &g_session.duofangCallId);
  const int third = g_session.duofangCallId;
  Report(third, CallState::Confirmed, 200);
  // Because hangUpDuofangWithCall is set, the main call's end triggers a hang-up of the leg.
  Report(main, CallState::Disconnected, 200);
  EXPECT_EQ(engine_->hangups.back(), std::make_pair(third, 0)) << "the three-way call ends with it";
  // The leg's own end clears duofangCallId and writes the second record; the leg was answered, so
  // its lx is 1.
  Report(third, CallState::Disconnected, 200);
  EXPECT_EQ(g_session.duofangCallId, -1);
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].callphone, "02187654321");
  EXPECT_EQ(rows[1].lx, "1");
}

TEST(IncomingCallerText, CountsCharactersNotBytes) {
  // The first character is skipped and at most nine characters after it are kept, counted as
  // characters, not bytes. Here the opening quote goes, then 张三, the closing quote, a space and
  // "<sip:" make nine. Empty input stays empty.
  EXPECT_EQ(IncomingCallerText("\"张三\" <sip:1@h>"), "张三\" <sip:");
  EXPECT_EQ(IncomingCallerText("<sip:8"), "sip:8");
  EXPECT_EQ(IncomingCallerText(""), "");
}

}  // namespace
