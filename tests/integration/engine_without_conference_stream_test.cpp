// The program on a liblinphone that lacks the call its headers leave out of
// the public API, the conference's own stream (the ctest entry puts such a
// copy of the library first on the library path): the engine's module loads
// all the same, calls and three-way calls work, and only the speaker mute of
// a three-way call is lost, which the log says once.
#include <QTest>

#include <algorithm>

#include "pages/calling/main_phone_ids.h"
#include "session/session_state.h"
#include "tests/integration/audio_road_fixture.h"
#include "tests/support/stderr_capture.h"

using kivola::test::kReadyMs;

namespace {

constexpr const char* kFirstNumber = "02188880031";
constexpr const char* kThirdNumber = "02188880032";
constexpr const char* kLostCall = "linphone_conference_get_audio_stream";

class EngineWithoutConferenceStream : public AudioRoad {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AudioRoad::SetUp());
    ASSERT_TRUE(pulse_->SetSourceVolume(65536));
    ASSERT_TRUE(pulse_->SetSinkVolume(65536));
  }
};

TEST_F(EngineWithoutConferenceStream, CallsAndThreeWayCallsWorkAndTheLogSaysOnceWhatIsLost) {
  kivola::test::StandardErrorCapture log;
  ASSERT_NO_FATAL_FAILURE(LogIn()) << "the engine's module loaded and registered:\n" << log.Stop().toStdString();
  service_.ScriptNumber(kFirstNumber, "answer", 0, "tone", kFirstPartyHz);
  service_.ScriptNumber(kThirdNumber, "answer", 0, "tone", kThirdPartyHz);
  const std::unique_ptr<QProcess> voice = pulse_->PlayIntoMicrophone(kVoiceHz, 120);
  const std::unique_ptr<PrivatePulse::Recording> speaker = pulse_->RecordSpeaker();
  ASSERT_TRUE(voice && speaker);

  ASSERT_NO_FATAL_FAILURE(CallAndTalk(kFirstNumber));
  const int first = FarEndOf(kFirstNumber);
  ASSERT_NE(first, -1);
  EXPECT_TRUE(FarEndHears(first, kVoiceHz, true)) << "the far end hears the user";
  EXPECT_TRUE(SpeakerPlays(*speaker, kFirstPartyHz, true)) << "the user hears the far end";
  // A call alone keeps its speaker mute: it needs nothing of the conference.
  ASSERT_NO_FATAL_FAILURE(ClickMute(IDC_PHONE_MUTE_SPEAKER, true));
  EXPECT_TRUE(SpeakerPlays(*speaker, kFirstPartyHz, false)) << "the speaker mute of a call alone";
  ASSERT_NO_FATAL_FAILURE(ClickMute(IDC_PHONE_MUTE_SPEAKER, false));
  EXPECT_TRUE(SpeakerPlays(*speaker, kFirstPartyHz, true));

  ASSERT_TRUE(AddThirdParty(kThirdNumber));
  const int third = FarEndOf(kThirdNumber);
  ASSERT_NE(third, -1);
  // The three talk together; a mute that reaches no stream of the conference
  // leaves them so.
  for (const bool muted : {false, true}) {
    SCOPED_TRACE(muted ? "the speaker mute clicked" : "joined");
    ASSERT_NO_FATAL_FAILURE(ClickMute(IDC_PHONE_MUTE_SPEAKER, muted));
    EXPECT_TRUE(FarEndHears(first, kThirdPartyHz, true)) << "the first party hears the third";
    EXPECT_TRUE(FarEndHears(third, kFirstPartyHz, true)) << "the third party hears the first";
    EXPECT_TRUE(FarEndHears(first, kVoiceHz, true)) << "the first party hears the user";
    EXPECT_TRUE(FarEndHears(third, kVoiceHz, true)) << "the third party hears the user";
  }
  ASSERT_NO_FATAL_FAILURE(ClickMute(IDC_PHONE_MUTE_SPEAKER, false));
  EXPECT_TRUE(SpeakerPlays(*speaker, kFirstPartyHz, true)) << "the first party on the speaker";
  EXPECT_TRUE(SpeakerPlays(*speaker, kThirdPartyHz, true)) << "the third party on the speaker";

  ASSERT_NO_FATAL_FAILURE(HangUpAll());
  for (const char* number : {kFirstNumber, kThirdNumber}) {
    EXPECT_TRUE(service_.WaitForCall([&](const kivola::test::CallRecord& c) {
      return c.number == number && c.state == "ended";
    })) << number;
  }

  const QList<QByteArray> lines = log.Stop().split('\n');
  const auto said =
      std::count_if(lines.begin(), lines.end(), [](const QByteArray& line) { return line.contains(kLostCall); });
  EXPECT_EQ(said, 1) << "said once, at the engine's start:\n" << lines.join('\n').toStdString();
}

}  // namespace
