// The road of a softphone call end to end: logged in against the fake service
// with the real SIP engine, calls are dialled, recorded, answered and ended.
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <algorithm>
#include <cstring>

#include "app/main_window.h"
#include "pages/main_window_ids.h"
#include "pages/page_registry.h"
#include "pages/calling/dial_rules.h"
#include "pages/calling/main_phone.h"
#include "pages/calling/main_phone_ids.h"
#include "platform/toolkit/message_box.h"
#include "resources/resource.h"
#include "session/database.h"
#include "session/session_state.h"
#include "session/sip_agent.h"
#include "tests/app/login_fixture.h"
#include "tests/support/demo_service.h"
#include "tests/support/fake_service.h"
#include "tests/support/message_box_user.h"
#include "tests/support/wav_reader.h"
#include "tests/support/call_record_rows.h"
#include "tests/support/ready_bound.h"

using kivola::test::kReadyMs;

namespace {

using kivola::test::CallRecord;
using kivola::test::FakeService;
using kivola::test::StartDemoService;

// Root writes into a read-only folder anyway. For its life this thread, and
// the threads it starts, lose the capability that lets it; for a user who is
// not root nothing changes.
class WithoutWriteOverride {
 public:
  WithoutWriteOverride() {
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[CAP_TO_INDEX(CAP_DAC_OVERRIDE)].effective &= ~CAP_TO_MASK(CAP_DAC_OVERRIDE);
    lowered[CAP_TO_INDEX(CAP_DAC_READ_SEARCH)].effective &= ~CAP_TO_MASK(CAP_DAC_READ_SEARCH);
    lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~WithoutWriteOverride() {
    if (lowered_) syscall(SYS_capset, &header_, saved_);
  }
  WithoutWriteOverride(const WithoutWriteOverride&) = delete;
  WithoutWriteOverride& operator=(const WithoutWriteOverride&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool lowered_ = false;
};

class CallRoad : public LoginFixture {
 protected:
  void SetUp() override {
    LoginFixture::SetUp();
    ASSERT_TRUE(StartDemoService(service_)) << service_.LastError();
    InstallSipEngine(nullptr);
    OpenWindow();
    TypeLoginAndPress("demo", "demo123");
    ASSERT_TRUE(QTest::qWaitFor([] { return g_pages.mainPhone && g_pages.main; }, kReadyMs))
        << service_.Log();
    phone_ = g_pages.mainPhone;
    // Every status line the page shows, in order, sampled between engine turns.
    QObject::connect(&sampler_, &QTimer::timeout, [this] {
      const QString line = phone_->ItemText(IDC_PHONE_LINE2);
      if (statuses_.empty() || statuses_.back() != line) statuses_.push_back(line);
    });
    sampler_.start(0);
  }

  void TearDown() override {
    sampler_.stop();
    LoginFixture::TearDown();
  }

  void Dial(const char* number) {
    if (phone_->IsTimerArmed(TIMER_PHONE_DIAL_GUARD)) phone_->FireTimer(TIMER_PHONE_DIAL_GUARD);
    statuses_.clear();
    phone_->NumberBox()->setEditText(number);
    phone_->OnBnClickedCall();
  }

  bool WaitForStatus(const char* text, int ms = kReadyMs) {
    return QTest::qWaitFor([&] { return phone_->ItemText(IDC_PHONE_LINE2) == text; }, ms);
  }

  static std::vector<std::string> Rows() { return CallRecordRows({"callphone", "lx", "recordname", "calltype"}); }

  FakeService service_;
  CMainPhone* phone_ = nullptr;
  QTimer sampler_;
  std::vector<QString> statuses_;
};

TEST_F(CallRoad, AnAnsweredRecordedCallShowsItsStatusesAndLeavesARecordingAndARow) {
  service_.ScriptNumber("02112345678", "answer_after", 400, "tone");
  phone_->CheckItem(IDC_PHONE_RECORD, true);
  phone_->OnBnClickedRecord();
  Dial("02112345678");
  ASSERT_NE(g_session.callId, -1);
  ASSERT_TRUE(WaitForStatus("号码状态: 正在通话..")) << service_.Log();
  // A second and a half of sound each way (20 ms packets) into the recording.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (const CallRecord& call : service_.Calls()) {
      if (call.number == "02112345678" && call.rtpSent >= 75 && call.rtpReceived >= 75) return true;
    }
    return false;
  }, kReadyMs)) << service_.Log();
  sampler_.stop();
  phone_->OnBnClickedHangup();
  // The engine ends the call inside the hang-up, so the page is idle again at once.
  ASSERT_TRUE(QTest::qWaitFor([] { return g_session.callId == -1; }, kReadyMs)) << service_.Log();
  EXPECT_EQ(phone_->ItemText(IDC_PHONE_LINE1), "拨号规则:");
  const std::vector<QString> expected = {"号码状态: 准备拨打..", "号码状态: 开始拨打..",
                                         "号码状态: 正在震铃..", "号码状态: 正在通话.."};
  std::vector<QString> seen = statuses_;
  // The sampler may start between the cleared lines and the first status.
  std::erase(seen, QString());
  // "准备拨打.." and "开始拨打.." are both shown inside the click; the engine's
  // later reports follow in order.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(std::vector<QString>(seen.end() - 3, seen.end()),
            std::vector<QString>(expected.begin() + 1, expected.end()));

  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  const std::string name = g_session.recordingFileName;
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(rows[0], "02112345678|1|" + name + "|soft");
  const WavContent wav = ReadWavFile(QString::fromStdString(g_session.recordFolder + name));
  EXPECT_EQ(wav.format, 1) << "PCM";
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.bits, 16);
  EXPECT_GT(wav.samples.size(), 0u);
  EXPECT_GT(wav.Peak(), 500) << "the far end's tone is in the recording";
}

TEST_F(CallRoad, ARecordFolderThatCannotBeWrittenLeavesTheCallUnrecordedAndSaysSo) {
  const QString folder = QString::fromStdString(g_session.recordFolder);
  const QFileDevice::Permissions writable = QFile::permissions(folder);
  ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  {
    const WithoutWriteOverride asAUser;
    QFile probe(folder + "/probe.wav");
    ASSERT_FALSE(probe.open(QIODevice::WriteOnly)) << "the folder takes no file";

    // Answered, then ended by the far end, so the page keeps its last status.
    service_.ScriptNumber("02112345670", "hangup_after", 1000, "tone");
    phone_->CheckItem(IDC_PHONE_RECORD, true);
    phone_->OnBnClickedRecord();
    Dial("02112345670");
    ASSERT_NE(g_session.callId, -1);
    // Line 2 keeps the failure, so the answer shows in the call's state.
    ASSERT_TRUE(QTest::qWaitFor([] { return g_session.callAnswered == "1"; }, kReadyMs)) << service_.Log();
    ASSERT_TRUE(QTest::qWaitFor([] { return g_session.callId == -1; }, kReadyMs)) << service_.Log();
  }
  QFile::setPermissions(folder, writable);

  const auto failure = std::find(statuses_.begin(), statuses_.end(), "号码状态: 录音失败..");
  EXPECT_NE(failure, statuses_.end()) << "said as the call started";
  EXPECT_EQ(std::vector<QString>(failure, statuses_.end()), std::vector<QString>(1, "号码状态: 录音失败.."))
      << "and readable until the call ended: nothing overwrote it";
  EXPECT_EQ(phone_->ItemText(IDC_PHONE_LINE2), "号码状态: 录音失败..") << "and after it";
  const auto call = service_.WaitForCall(
      [](const CallRecord& c) { return c.number == "02112345670" && c.state == "ended"; });
  ASSERT_TRUE(call) << service_.Log();
  EXPECT_EQ(call->outcome, "answered") << "the call went on";
  EXPECT_EQ(Rows(), std::vector<std::string>{"02112345670|1|(null)|soft"})
      << "the row names no recording";
  EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

TEST_F(CallRoad, AnUnansweredCallWritesARowThatSaysSo) {
  service_.ScriptNumber("02112345679", "ring");
  Dial("02112345679");
  ASSERT_TRUE(WaitForStatus("号码状态: 正在震铃..")) << service_.Log();
  phone_->OnBnClickedHangup();
  ASSERT_TRUE(QTest::qWaitFor([] { return g_session.callId == -1; }, kReadyMs));
  EXPECT_EQ(Rows(), std::vector<std::string>{"02112345679|0|(null)|soft"});
  const auto call = service_.WaitForCall(
      [](const CallRecord& c) { return c.number == "02112345679" && c.state == "ended"; });
  ASSERT_TRUE(call) << service_.Log();
}

// The fake service's registrar grants GRUU to a REGISTER that asks for it, as
// common registrars do, and the far end sends what belongs to a dialog (ACK,
// BYE) to the Contact it was given, 5060 when that names no port.
TEST_F(CallRoad, TheFarEndsHangUpEndsAnAnsweredOutgoingCall) {
  service_.ScriptNumber("02112345670", "answer", 0, "tone");
  Dial("02112345670");
  ASSERT_TRUE(WaitForStatus("号码状态: 正在通话..")) << service_.Log();
  const auto call = service_.WaitForCall(
      [](const CallRecord& c) { return c.number == "02112345670" && c.state == "confirmed"; });
  ASSERT_TRUE(call) << service_.Log();
  sounds_.played.clear();
  service_.Hangup(call->id);
  ASSERT_TRUE(QTest::qWaitFor([] { return g_session.callId == -1; }, kReadyMs)) << service_.Log();
  EXPECT_EQ(phone_->ItemText(IDC_PHONE_LINE2), "号码状态: 通话完毕..");
  EXPECT_EQ(Rows(), std::vector<std::string>{"02112345670|1|(null)|soft"});
  ASSERT_FALSE(sounds_.played.empty());
  EXPECT_EQ(sounds_.played.back().id, IDR_WAVE_HANGUP);
}

TEST_F(CallRoad, AnAnsweredIncomingCallIsReachedAtItsContactAndEndsWithTheCallersHangUp) {
  const int id = service_.IncomingCall("60001", "13800138000", "Zhang");
  ASSERT_TRUE(QTest::qWaitFor([] { return g_session.incomingCallId != -1; }, kReadyMs)) << service_.Log();
  phone_->OnBnClickedAnswer();
  const auto answered =
      service_.WaitForCall([&](const CallRecord& c) { return c.id == id && c.state == "confirmed"; });
  ASSERT_TRUE(answered) << service_.Log();
  // The Contact of the 200, where the caller's ACK and BYE go, is the
  // program's own address.
  const QString contact = answered->raw.value("remote_target").toString();
  EXPECT_TRUE(contact.contains(QStringLiteral("@127.0.0.1:%1").arg(SipAgent()->LocalPort()))) << contact.toStdString();
  ASSERT_TRUE(WaitForStatus("号码状态: 正在通话.."));
  service_.Hangup(id);
  ASSERT_TRUE(QTest::qWaitFor([] { return g_session.incomingCallId == -1; }, kReadyMs)) << service_.Log();
  EXPECT_EQ(phone_->ItemText(IDC_PHONE_LINE2), "号码状态: 通话完毕..");
}

TEST_F(CallRoad, AnIncomingCallRingsIsAnsweredAndASecondOneIsBusy) {
  const int first = service_.IncomingCall("60001", "13800138000", "Zhang");
  ASSERT_TRUE(QTest::qWaitFor([] { return g_session.incomingCallId != -1; }, kReadyMs))
      << service_.Log();
  EXPECT_TRUE(phone_->ItemText(IDC_PHONE_LINE1).startsWith("外部呼入:"));
  EXPECT_TRUE(phone_->IsItemVisible(IDC_PHONE_ANSWER));
  phone_->OnBnClickedAnswer();
  const auto answered = service_.WaitForCall([&](const CallRecord& c) {
    return c.id == first && std::count(c.responses.begin(), c.responses.end(), 200) > 0;
  });
  ASSERT_TRUE(answered) << service_.Log();
  ASSERT_TRUE(WaitForStatus("号码状态: 正在通话.."));

  const int second = service_.IncomingCall("60001", "13900139000", "Li");
  // The engine runs on this thread's event loop: wait with it turning.
  const bool busy = QTest::qWaitFor([&] {
    for (const CallRecord& c : service_.Calls()) {
      if (c.id == second && std::count(c.responses.begin(), c.responses.end(), 486) > 0) return true;
    }
    return false;
  }, kReadyMs);
  ASSERT_TRUE(busy) << "incoming " << g_session.incomingCallId << " " << service_.Log();

  sounds_.played.clear();
  service_.Hangup(first);
  ASSERT_TRUE(QTest::qWaitFor([] { return g_session.incomingCallId == -1; }, kReadyMs));
  EXPECT_EQ(phone_->ItemText(IDC_PHONE_LINE2), "号码状态: 通话完毕..");
  EXPECT_TRUE(Rows().empty());
  for (const auto& sound : sounds_.played) EXPECT_NE(sound.id, IDR_WAVE_HANGUP);
}

TEST_F(CallRoad, SipMovesWhileTheBoxOfARecordThatCannotBeWrittenIsUp) {
  platform::RealMessageBoxes realBoxes;
  // The call record of the ending call is refused by the database.
  ASSERT_TRUE(g_db.ExecuteSql(
      "CREATE TRIGGER refuse_records BEFORE INSERT ON usercdr BEGIN SELECT RAISE(ABORT, 'full'); END"));
  service_.ScriptNumber("02112345678", "answer_after", 100);
  Dial("02112345678");
  ASSERT_TRUE(WaitForStatus("号码状态: 正在通话..")) << service_.Log();

  bool replyAnswered = false;
  MessageBoxUser user([&](QMessageBox&) {
    // While the user reads the box, the service's replies still come in.
    const int money = service_.SendMessageToClient("60001", "usermoney,66.60");
    replyAnswered = QTest::qWaitFor([&] { return service_.SentMessageStatus(money) == 200; }, kReadyMs);
  });
  phone_->OnBnClickedHangup();
  ASSERT_TRUE(QTest::qWaitFor([&] { return user.Pressed() == 1; }, kReadyMs));
  EXPECT_EQ(user.Texts().front(), "SQLITE_ERROR");
  EXPECT_TRUE(replyAnswered) << "the engine waited for the box";
  EXPECT_EQ(g_pages.main->ItemText(IDC_MAIN_BALANCE), "余额: 66.60元");
  EXPECT_EQ(g_session.callId, -1);
  EXPECT_TRUE(Rows().empty());
}

}  // namespace
