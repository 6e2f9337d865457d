// The echo's delay found from the two streams alone: broadband noise as the
// far end's voice (a tone would correlate at every period), the microphone
// hearing it some delay later, alone or over the user's own voice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "sip/echo_delay.h"

namespace {

using sip::EchoDelayEstimator;

std::vector<std::int16_t> Noise(int rate, double seconds, unsigned seed, double level = 3000) {
  std::mt19937 generator(seed);
  std::normal_distribution<double> normal(0, level);
  std::vector<std::int16_t> samples(static_cast<std::size_t>(rate * seconds));
  for (auto& sample : samples) sample = static_cast<std::int16_t>(std::clamp(normal(generator), -32000.0, 32000.0));
  return samples;
}

std::vector<std::int16_t> Tone(int rate, double seconds, double hz) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(rate * seconds));
  for (std::size_t n = 0; n < samples.size(); ++n) {
    samples[n] = static_cast<std::int16_t>(6000 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(n) / rate));
  }
  return samples;
}

// What the microphone hears: the far end `delay` samples late at half its
// level (a loudspeaker's echo), plus the user's voice.
std::vector<std::int16_t> Echo(const std::vector<std::int16_t>& farEnd, std::size_t delay,
                               const std::vector<std::int16_t>& user = {}) {
  std::vector<std::int16_t> heard(farEnd.size(), 0);
  for (std::size_t n = delay; n < heard.size(); ++n) heard[n] = static_cast<std::int16_t>(farEnd[n - delay] / 2);
  for (std::size_t n = 0; n < heard.size() && n < user.size(); ++n) {
    heard[n] = static_cast<std::int16_t>(std::clamp(heard[n] + user[n], -32767, 32767));
  }
  return heard;
}

// Feeds both streams in 10 ms pieces, the far end first, as the media
// thread hands them over; `fed` after each piece, with where it ends.
void Feed(
    EchoDelayEstimator& estimator, const std::vector<std::int16_t>& farEnd, const std::vector<std::int16_t>& microphone,
    int rate, const std::function<void(std::size_t)>& fed = [](std::size_t) {}) {
  const std::size_t piece = static_cast<std::size_t>(rate) / 100;
  for (std::size_t at = 0; at + piece <= farEnd.size(); at += piece) {
    estimator.AddReference(farEnd.data() + at, piece);
    estimator.AddMicrophone(microphone.data() + at, piece);
    fed(at + piece);
  }
}

constexpr int kMaxDelayMs = 950;

struct Room {
  const char* name;
  int rate;
  double delayMs;  // not always a whole number of samples at the search's own rate
  bool userTalks;  // the user's voice as loud as the echo, all the time
};

class EchoDelayTest : public ::testing::TestWithParam<Room> {};

TEST_P(EchoDelayTest, FindsTheEchoToTheSampleInASecondOfFarEndVoice) {
  const Room& room = GetParam();
  EchoDelayEstimator estimator(room.rate, kMaxDelayMs);
  const std::vector<std::int16_t> farEnd = Noise(room.rate, 1.0, 1);
  const auto delay = static_cast<std::size_t>(std::lround(room.rate * room.delayMs / 1000));
  const std::vector<std::int16_t> user = room.userTalks ? Noise(room.rate, 1.0, 2, 1500) : std::vector<std::int16_t>{};
  Feed(estimator, farEnd, Echo(farEnd, delay, user), room.rate);
  ASSERT_TRUE(estimator.Delay().has_value());
  EXPECT_NEAR(*estimator.Delay(), static_cast<double>(delay), 0.25);
}

INSTANTIATE_TEST_SUITE_P(Rooms, EchoDelayTest,
                         ::testing::Values(Room{"headsetClose", 8000, 20, false}, Room{"desktop", 8000, 140.125, false},
                                           Room{"slowServer", 8000, 320, false},
                                           Room{"bluetooth", 8000, 600.375, false},
                                           Room{"wideband", 16000, 250.0625, false},
                                           Room{"doubleTalk", 8000, 200.125, true},
                                           Room{"wideDoubleTalk", 16000, 90.1875, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EchoDelay, FollowsAnEchoThatMovesWithinAThirdOfASecond) {
  constexpr int kRate = 8000;
  EchoDelayEstimator estimator(kRate, kMaxDelayMs);
  const std::vector<std::int16_t> before = Noise(kRate, 2.0, 3);
  Feed(estimator, before, Echo(before, 200 * 8), kRate);
  ASSERT_NEAR(estimator.Delay().value_or(-1), 200 * 8, 0.25);
  // A stall of the sound path: the same room, 85 ms more on the way.
  const std::vector<std::int16_t> after = Noise(kRate, 0.33, 4);
  std::vector<std::int16_t> both = before;
  both.insert(both.end(), after.begin(), after.end());
  const std::vector<std::int16_t> heard = Echo(both, 285 * 8 + 1);
  Feed(estimator, after,
       std::vector<std::int16_t>(heard.end() - static_cast<std::ptrdiff_t>(after.size()), heard.end()), kRate);
  EXPECT_NEAR(estimator.Delay().value_or(-1), 285 * 8 + 1, 0.25);
}

// Through a sound server's resamplers an echo comes back between two
// samples: the delay must tell the fraction and stay put, not go to and fro
// (the filter would learn the room anew each time).
TEST(EchoDelay, AnEchoBetweenTwoSamplesStaysOnOne) {
  constexpr int kRate = 8000;
  constexpr std::size_t kDelay = 2000;
  EchoDelayEstimator estimator(kRate, kMaxDelayMs);
  const std::vector<std::int16_t> farEnd = Noise(kRate, 4.0, 9);
  std::vector<std::int16_t> heard(farEnd.size(), 0);
  for (std::size_t n = kDelay + 1; n < heard.size(); ++n) {
    heard[n] = static_cast<std::int16_t>((farEnd[n - kDelay] + farEnd[n - kDelay - 1]) / 4);
  }
  std::set<double> delays;
  Feed(estimator, farEnd, heard, kRate, [&](std::size_t end) {
    if (end > kRate && estimator.Delay()) delays.insert(*estimator.Delay());
  });
  ASSERT_EQ(delays.size(), 1U) << "the delay went to and fro";
  EXPECT_NEAR(*delays.begin(), kDelay + 0.5, 0.25);
}

TEST(EchoDelay, KeepsTheDelayThroughSilenceAndFindsNoneWithoutAnEcho) {
  constexpr int kRate = 8000;
  EchoDelayEstimator estimator(kRate, kMaxDelayMs);
  const std::vector<std::int16_t> talk = Noise(kRate, 1.0, 5);
  Feed(estimator, talk, Echo(talk, 120 * 8), kRate);
  ASSERT_NEAR(estimator.Delay().value_or(-1), 120 * 8, 8);
  // The far end pauses (its silence padded in) while the user talks on.
  estimator.AddReferenceSilence(kRate * 3);
  const std::vector<std::int16_t> user = Noise(kRate, 3.0, 6);
  estimator.AddMicrophone(user.data(), user.size());
  EXPECT_NEAR(estimator.Delay().value_or(-1), 120 * 8, 8);

  EchoDelayEstimator headset(kRate, kMaxDelayMs);
  Feed(headset, Noise(kRate, 3.0, 7), Noise(kRate, 3.0, 8, 1500), kRate);
  EXPECT_FALSE(headset.Delay().has_value()) << *headset.Delay();
}

TEST(EchoDelay, ATonePeaksAtEveryPeriodAndProvesNoDelay) {
  constexpr int kRate = 8000;
  EchoDelayEstimator estimator(kRate, kMaxDelayMs);
  const std::vector<std::int16_t> tone = Tone(kRate, 3.0, 440);
  Feed(estimator, tone, Echo(tone, 150 * 8), kRate);
  EXPECT_FALSE(estimator.Delay().has_value()) << *estimator.Delay();
}

}  // namespace
