// Recordings as the user finds them after a call: the far ends play tones of
// their own, the microphone another, and the recording is read back and
// listened to. A call keeps the recording state it started with, and a
// recording that could not be written whole is neither kept nor named.
#include <QDir>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include "pages/page_registry.h"
#include "pages/calling/main_phone_ids.h"
#include "session/session_state.h"
#include "tests/integration/audio_road_fixture.h"
#include "tests/support/call_record_rows.h"
#include "tests/support/small_folder.h"
#include "tests/support/user_input.h"
#include "tests/support/wav_reader.h"

using kivola::test::kReadyMs;

namespace {

constexpr const char* kFirstNumber = "02188880021";
constexpr const char* kThirdNumber = "02188880022";
constexpr int kRecordingRate = 16000;

class RecordingRoad : public AudioRoad {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AudioRoad::SetUp());
    ASSERT_TRUE(pulse_->SetSourceVolume(65536));
  }

  void StartTalking() {
    ASSERT_NO_FATAL_FAILURE(LogIn());
    service_.ScriptNumber(kFirstNumber, "answer", 0, "tone", kFirstPartyHz);
    service_.ScriptNumber(kThirdNumber, "answer", 0, "tone", kThirdPartyHz);
    voice_ = pulse_->PlayIntoMicrophone(kVoiceHz, 120);
    ASSERT_NE(voice_, nullptr);
  }

  void ClickRecordBox(bool on) {
    if (phone_->IsItemChecked(IDC_PHONE_RECORD) != on) {
      ASSERT_TRUE(user_input::Click(*phone_, IDC_PHONE_RECORD));
    }
    ASSERT_EQ(g_session.recordSwitch, on ? "1" : "0");
  }

  QString RecordFolder() const { return QString::fromStdString(g_session.recordFolder); }
  QString RecordingPath() const { return RecordFolder() + QString::fromStdString(g_session.recordingFileName); }
  QStringList FilesInRecordFolder() const {
    return QDir(RecordFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  // Waits until the far end has heard `hz` in every half second of the last
  // three: sound enough into the recording.
  bool Talked(int farEnd, int hz) {
    return QTest::qWaitFor([&] {
      const std::vector<std::int16_t> heard = service_.Heard(farEnd);
      if (heard.size() < 3 * kRate) return false;
      for (std::size_t end = heard.size(); end + 3 * kRate > heard.size(); end -= kHalfSecond) {
        const std::vector<std::int16_t> half(heard.begin() + static_cast<std::ptrdiff_t>(end - kHalfSecond),
                                             heard.begin() + static_cast<std::ptrdiff_t>(end));
        if (ToneAmplitude(half, kRate, hz) <= kHeard) return false;
      }
      return true;
    }, kReadyMs);
  }

  // The recording once the engine has brought it to the bridge's rate.
  WavContent FinishedRecording() const {
    const QString path = RecordingPath();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ReadWavFile(path).rate == kRecordingRate; }, kReadyMs))
        << "the recording reaches 16 kHz";
    return ReadWavFile(path);
  }

  static double Level(const WavContent& wav, double fromSecond, double toSecond, int hz) {
    const auto from = static_cast<std::size_t>(fromSecond * wav.rate);
    const auto to = std::min(wav.samples.size(), static_cast<std::size_t>(toSecond * wav.rate));
    if (from >= to) return 0;
    return ToneAmplitude({wav.samples.begin() + static_cast<std::ptrdiff_t>(from),
                          wav.samples.begin() + static_cast<std::ptrdiff_t>(to)}, wav.rate, hz);
  }

  // Whether `hz` sounds in most half seconds of the stretch: a busy machine
  // may drop a moment of any tone.
  static bool SoundsIn(const WavContent& wav, double fromSecond, double toSecond, int hz) {
    int windows = 0;
    int heard = 0;
    for (double t = fromSecond; t + 0.5 <= toSecond; t += 0.5, ++windows) heard += Level(wav, t, t + 0.5, hz) > kHeard;
    return windows > 0 && 2 * heard > windows;
  }

  // A recorded softphone call to the first party that talked, and the third
  // party added.
  void RecordThreeWay(int* first, int* third) {
    ASSERT_NO_FATAL_FAILURE(ClickRecordBox(true));
    ASSERT_NO_FATAL_FAILURE(CallAndTalk(kFirstNumber));
    *first = FarEndOf(kFirstNumber);
    ASSERT_NE(*first, -1);
    ASSERT_TRUE(Talked(*first, kVoiceHz));
    ASSERT_TRUE(AddThirdParty(kThirdNumber));
    *third = FarEndOf(kThirdNumber);
    ASSERT_NE(*third, -1);
  }

  static std::vector<std::string> Rows() { return CallRecordRows({"callphone", "lx", "recordname", "calltype"}); }

  std::unique_ptr<QProcess> voice_;
};

TEST_F(RecordingRoad, ARecordingHoldsTheFarEndAndTheMicrophoneAt16kHz) {
  ASSERT_NO_FATAL_FAILURE(StartTalking());
  ASSERT_NO_FATAL_FAILURE(ClickRecordBox(true));
  ASSERT_NO_FATAL_FAILURE(CallAndTalk(kFirstNumber));
  const int farEnd = FarEndOf(kFirstNumber);
  ASSERT_NE(farEnd, -1);
  ASSERT_TRUE(Talked(farEnd, kVoiceHz));
  ASSERT_NO_FATAL_FAILURE(HangUpAll());

  EXPECT_EQ(Rows(), std::vector<std::string>{std::string(kFirstNumber) + "|1|" + g_session.recordingFileName + "|soft"});
  const WavContent wav = FinishedRecording();
  ASSERT_TRUE(wav.valid);
  EXPECT_EQ(wav.format, 1);
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.bits, 16);
  EXPECT_TRUE(wav.riffSizeMatches);
  const double seconds = static_cast<double>(wav.samples.size()) / wav.rate;
  ASSERT_GT(seconds, 3.0) << "the call talked for some seconds";
  EXPECT_TRUE(SoundsIn(wav, seconds - 3, seconds - 0.5, kFirstPartyHz)) << "the far end";
  EXPECT_TRUE(SoundsIn(wav, seconds - 3, seconds - 0.5, kVoiceHz)) << "the microphone";
  EXPECT_EQ(FilesInRecordFolder(), QStringList{QString::fromStdString(g_session.recordingFileName)});
}

// A call keeps the recording state it started with; the box only decides
// for the calls that follow.
TEST_F(RecordingRoad, TheRecordBoxChangedDuringACallLeavesThatCallAsItStarted) {
  ASSERT_NO_FATAL_FAILURE(StartTalking());
  struct Case {
    const char* what;
    bool onAtStart;
    const char* number;
  };
  for (const Case& c : {Case{"started recorded, unticked", true, kFirstNumber},
                        Case{"started unrecorded, ticked", false, kThirdNumber}}) {
    SCOPED_TRACE(c.what);
    for (const QString& file : FilesInRecordFolder()) QFile::remove(RecordFolder() + file);
    g_db.ExecuteSql("DELETE FROM usercdr");
    ASSERT_NO_FATAL_FAILURE(ClickRecordBox(c.onAtStart));
    ASSERT_NO_FATAL_FAILURE(CallAndTalk(c.number));
    const int farEnd = FarEndOf(c.number);
    ASSERT_NE(farEnd, -1);
    ASSERT_TRUE(FarEndHears(farEnd, kVoiceHz, true));
    ASSERT_NO_FATAL_FAILURE(ClickRecordBox(!c.onAtStart));
    ASSERT_TRUE(Talked(farEnd, kVoiceHz));
    ASSERT_NO_FATAL_FAILURE(HangUpAll());
    ASSERT_TRUE(service_.WaitForCall([&](const kivola::test::CallRecord& call) {
      return call.id == farEnd && call.state == "ended";
    }));

    if (c.onAtStart) {
      const std::string name = g_session.recordingFileName;
      ASSERT_FALSE(name.empty());
      EXPECT_EQ(Rows(), std::vector<std::string>{std::string(c.number) + "|1|" + name + "|soft"})
          << "the recorded call names its file";
      const WavContent wav = FinishedRecording();
      const double seconds = static_cast<double>(wav.samples.size()) / wav.rate;
      EXPECT_TRUE(SoundsIn(wav, seconds - 3, seconds - 0.5, kFirstPartyHz))
          << "recorded to its end, after the box was unticked";
      EXPECT_EQ(FilesInRecordFolder(), QStringList{QString::fromStdString(name)});
    } else {
      EXPECT_EQ(Rows(), std::vector<std::string>{std::string(c.number) + "|1||soft"})
          << "an empty name, not NULL: the switch was on when it ended";
      EXPECT_TRUE(FilesInRecordFolder().isEmpty()) << "nothing was recorded";
    }
  }
}

TEST_F(RecordingRoad, AThreeWayCallIsRecordedWholeWithTheThirdPartyFromItsJoin) {
  ASSERT_NO_FATAL_FAILURE(StartTalking());
  int first = -1;
  int third = -1;
  ASSERT_NO_FATAL_FAILURE(RecordThreeWay(&first, &third));
  ASSERT_TRUE(Talked(third, kFirstPartyHz)) << "the third party hears the first";
  ASSERT_TRUE(Talked(first, kThirdPartyHz)) << "and the first the third";
  // The conference opens the sound device anew: on a busy machine the
  // microphone may take a moment to come back.
  ASSERT_TRUE(Talked(first, kVoiceHz) && Talked(third, kVoiceHz)) << "both hear the user";
  ASSERT_NO_FATAL_FAILURE(HangUpAll());

  const WavContent wav = FinishedRecording();
  ASSERT_TRUE(wav.valid);
  const double seconds = static_cast<double>(wav.samples.size()) / wav.rate;
  ASSERT_GT(seconds, 6.0);
  // The start has the two of the softphone call only; the end all three.
  EXPECT_TRUE(SoundsIn(wav, 0.5, 2.5, kFirstPartyHz));
  EXPECT_LT(Level(wav, 0.5, 2.5, kThirdPartyHz), kSilent) << "the third party came later";
  for (const int hz : {kFirstPartyHz, kThirdPartyHz, kVoiceHz}) {
    EXPECT_TRUE(SoundsIn(wav, seconds - 3, seconds - 0.5, hz)) << hz << " Hz at the end";
  }
  EXPECT_EQ(FilesInRecordFolder(), QStringList{QString::fromStdString(g_session.recordingFileName)})
      << "its pieces became the one file";
}

// Hung up while the far ends still hold their answers to the re-INVITEs
// that joined the calls: the call ends once they come, and its recording,
// with a conference piece of next to nothing, is whole and named.
TEST_F(RecordingRoad, AThreeWayCallHungUpBeforeItsJoinIsAnsweredKeepsItsRecording) {
  ASSERT_NO_FATAL_FAILURE(StartTalking());
  const QJsonObject hold{{"reinvite", "hold"}};
  service_.ScriptNumber(kFirstNumber, "answer", 0, "tone", kFirstPartyHz, hold);
  service_.ScriptNumber(kThirdNumber, "answer", 0, "tone", kThirdPartyHz, hold);
  int first = -1;
  int third = -1;
  ASSERT_NO_FATAL_FAILURE(RecordThreeWay(&first, &third));
  ASSERT_TRUE(FarEndsHoldReinvites({first, third}));
  phone_->OnBnClickedHangup();
  EXPECT_EQ(service_.ReleaseReinvites(), 2);
  ASSERT_TRUE(QTest::qWaitFor([] { return g_session.callId == -1 && g_session.duofangCallId == -1; }, kReadyMs));

  const std::string name = g_session.recordingFileName;
  std::vector<std::string> rows = Rows();
  std::sort(rows.begin(), rows.end());  // the two calls end in either order
  EXPECT_EQ(rows, (std::vector<std::string>{std::string(kFirstNumber) + "|1|" + name + "|soft",
                                            std::string(kThirdNumber) + "|1|(null)|soft"}));
  const WavContent wav = FinishedRecording();
  ASSERT_TRUE(wav.valid);
  EXPECT_TRUE(wav.riffSizeMatches);
  const double seconds = static_cast<double>(wav.samples.size()) / wav.rate;
  ASSERT_GT(seconds, 3.0);
  EXPECT_TRUE(SoundsIn(wav, 0.5, seconds - 0.5, kFirstPartyHz)) << "the first party";
  EXPECT_EQ(FilesInRecordFolder(), QStringList{QString::fromStdString(name)});
}

// The disk fills while the call talks: the user learns it at once and can
// still read it when the far end has ended the call (a hang-up of the user's
// own shows the dial rules, as always); the half-written file goes, and the
// row names no recording.
TEST_F(RecordingRoad, ARecordingWhoseDiskFillsIsReportedRemovedAndNotNamed) {
  SmallFolder small(QDir::currentPath() + "/Record", 32 * 1024);
  ASSERT_TRUE(small.Ready()) << small.LastError().toStdString();
  ASSERT_NO_FATAL_FAILURE(StartTalking());
  ASSERT_EQ(RecordFolder(), QDir::currentPath() + "/Record/");
  std::vector<QString> statuses;
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    const QString line = phone_->ItemText(IDC_PHONE_LINE2);
    if (statuses.empty() || statuses.back() != line) statuses.push_back(line);
  });
  sampler.start(0);
  ASSERT_NO_FATAL_FAILURE(ClickRecordBox(true));
  {
    const auto full = small.Hold();
    ASSERT_NO_FATAL_FAILURE(CallAndTalk(kFirstNumber));
    ASSERT_TRUE(QTest::qWaitFor([] { return g_session.callAnswered == "1"; }, kReadyMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return phone_->ItemText(IDC_PHONE_LINE2) == "号码状态: 录音失败.."; }, kReadyMs))
        << "said while the call talks";
    const int farEnd = FarEndOf(kFirstNumber);
    ASSERT_TRUE(Talked(farEnd, kVoiceHz)) << "the call goes on";
    EXPECT_EQ(phone_->ItemText(IDC_PHONE_LINE2), "号码状态: 录音失败..") << "and still readable";
    EXPECT_NE(g_session.callId, -1);
    service_.Hangup(farEnd);
    ASSERT_TRUE(QTest::qWaitFor([] { return g_session.callId == -1; }, kReadyMs));
  }
  sampler.stop();
  EXPECT_EQ(phone_->ItemText(IDC_PHONE_LINE2), "号码状态: 录音失败..") << "after the call too";
  const auto failure = std::find(statuses.begin(), statuses.end(), "号码状态: 录音失败..");
  ASSERT_NE(failure, statuses.end());
  EXPECT_EQ(std::vector<QString>(failure, statuses.end()), std::vector<QString>(1, "号码状态: 录音失败.."))
      << "nothing overwrote it";
  EXPECT_EQ(Rows(), std::vector<std::string>{std::string(kFirstNumber) + "|1|(null)|soft"});
  EXPECT_TRUE(FilesInRecordFolder().isEmpty()) << "the cut-short file is gone";
}

}  // namespace
