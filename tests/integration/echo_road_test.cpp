// The echo canceller on the program's real sound path: the private sound
// server's speaker heard again by its microphone through a loopback of a
// room's delay at -6 dB, a far end of the fake service that talks broadband
// noise (a tone passes even when the canceller's reference is far off), and
// what the program sends back measured as the far end decodes it. A desktop's
// sound path puts 20 to 300 ms between the voice and its echo, and a busy
// machine stalls the program now and then: the echo must go at least 25 dB
// down within 5 s of the call's start and within 3 s after each stall, and
// the user's own voice must go out whole while both talk.
#include <unistd.h>

#include <QElapsedTimer>
#include <QTest>

#include "session/session_state.h"
#include "tests/integration/audio_road_fixture.h"
#include "tests/support/band_sound.h"
#include "tests/support/process_stall.h"
#include "tests/support/ready_bound.h"

using kivola::test::kReadyMs;

namespace {

constexpr std::size_t kSecond = 8000;  // samples on the wire
constexpr double kRoomGainDb = -6;
constexpr double kLeastLossDb = 25;
constexpr int kStalls = 3;
constexpr int kStallMs = 200;
// The user's voice: noise in a band of its own inside the far end's, so
// that what goes out of it can be told from what is left of the echo.
constexpr double kVoiceLowHz = 600;
constexpr double kVoiceHighHz = 1400;
constexpr double kVoiceRms = 2000;

class EchoRoad : public AudioRoad {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AudioRoad::SetUp());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_TRUE(pulse_->SetSinkVolume(65536));
    ASSERT_TRUE(pulse_->SetSourceVolume(65536));
  }

  // Calls `number`, whose far end plays `rtp`; the far end's call id.
  int Talk(const char* number, const char* rtp) {
    service_.ScriptNumber(number, "answer", 0, rtp);
    CallAndTalk(number);
    return FarEndOf(number);
  }

  // What the far end has heard once it holds at least `samples`.
  std::vector<std::int16_t> HeardAtLeast(int farEnd, std::size_t samples) {
    const int packets = static_cast<int>((samples + 159) / 160);
    QElapsedTimer asked;
    const bool enough = QTest::qWaitFor(
        [&] {
          if (asked.isValid() && asked.elapsed() < 100) return false;
          asked.start();
          const std::vector<kivola::test::CallRecord> calls = service_.Calls();
          return std::any_of(calls.begin(), calls.end(), [&](const kivola::test::CallRecord& call) {
            return call.id == farEnd && call.raw.value("rtp_received").toInt() >= packets;
          });
        },
        kReadyMs);
    EXPECT_TRUE(enough) << service_.Log();
    return service_.Heard(farEnd);
  }

  // How far the echo went down in the second of the wire that ends at `end`.
  double LossDb(int farEnd, std::size_t end, double echo) {
    const std::vector<std::int16_t> heard = HeardAtLeast(farEnd, end);
    return Decibels(RmsLevel(Stretch(heard, end - kSecond, kSecond)), echo);
  }
};

class EchoRoadRoom : public EchoRoad, public ::testing::WithParamInterface<int> {};

TEST_P(EchoRoadRoom, TheFarEndsVoiceGoesBackAtLeast25DbDownFromTheStartAndAfterEachStall) {
  const auto room = pulse_->LoopSpeakerIntoMicrophone(GetParam(), kRoomGainDb);
  const auto microphone = pulse_->RecordMicrophone();
  ASSERT_TRUE(room && microphone);
  const int farEnd = Talk("02188880011", "noise");
  ASSERT_NE(farEnd, -1);

  struct Window {
    std::string what;
    std::size_t end;  // on the wire, in samples
  };
  // The second from 5 s of the call on, and from 3 s after each stall on.
  std::vector<Window> windows = {{"the call's start", 6 * kSecond}};
  (void)HeardAtLeast(farEnd, windows.back().end);
  for (int stall = 1; stall <= kStalls; ++stall) {
    const std::size_t before = service_.Heard(farEnd).size();
    ASSERT_TRUE(StallProcess(getpid(), kStallMs));
    windows.push_back({"stall " + std::to_string(stall), before + 4 * kSecond});
    (void)HeardAtLeast(farEnd, windows.back().end);
  }
  // The echo as the microphone hears it; the moments the speaker missed
  // during a stall do not count.
  const double echo = MedianLevel(microphone->Samples(), kSecond / 2);
  ASSERT_GT(echo, 0.02) << "the microphone hears the far end";
  for (const Window& window : windows) {
    const double loss = LossDb(farEnd, window.end, echo);
    EXPECT_LE(loss, -kLeastLossDb) << "the second before " << window.end * 1000 / kSecond << " ms on the wire, "
                                   << window.what << ": the echo went " << -loss << " dB down";
  }
  ASSERT_NO_FATAL_FAILURE(HangUpAll());
}

// The room's delay from the speaker back to the microphone, in ms.
INSTANTIATE_TEST_SUITE_P(Delays, EchoRoadRoom, ::testing::Values(20, 60, 120, 200, 300),
                         [](const auto& info) { return std::to_string(info.param) + "ms"; });

TEST_F(EchoRoad, TheUsersVoiceGoesOutWithinThreeDecibelsWhileTheFarEndTalksToo) {
  const auto room = pulse_->LoopSpeakerIntoMicrophone(200, kRoomGainDb);
  ASSERT_NE(room, nullptr);
  const std::vector<std::int16_t> voice = BandNoise(8000, 60, kVoiceLowHz, kVoiceHighHz, kVoiceRms, 7);
  const auto level = [&](int farEnd, std::size_t from) {
    const std::vector<std::int16_t> heard = HeardAtLeast(farEnd, from + 3 * kSecond);
    return BandLevel(Stretch(heard, from, 3 * kSecond), 8000, kVoiceLowHz, kVoiceHighHz);
  };

  // The user alone: a far end that says nothing.
  double alone = 0;
  {
    const int farEnd = Talk("02188880012", "none");
    ASSERT_NE(farEnd, -1);
    const auto talking = pulse_->PlayIntoMicrophone(voice, "user-alone");
    ASSERT_NE(talking, nullptr);
    const std::size_t from = service_.Heard(farEnd).size() + kSecond;
    alone = level(farEnd, from);
    ASSERT_NO_FATAL_FAILURE(HangUpAll());
  }
  ASSERT_GT(alone, 0.01) << "the user's voice goes out";

  // Both talk, once the canceller has learnt the room.
  const int farEnd = Talk("02188880013", "noise");
  ASSERT_NE(farEnd, -1);
  (void)HeardAtLeast(farEnd, 5 * kSecond);
  const auto talking = pulse_->PlayIntoMicrophone(voice, "user-over-far-end");
  ASSERT_NE(talking, nullptr);
  const std::size_t from = service_.Heard(farEnd).size() + kSecond;
  const double both = level(farEnd, from);
  EXPECT_NEAR(Decibels(both, alone), 0, 3) << "alone " << alone << ", with the far end talking " << both;
  ASSERT_NO_FATAL_FAILURE(HangUpAll());
}

}  // namespace
