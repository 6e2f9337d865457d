// The tone analysis that tests and benchmarks judge sound by: it must find
// every kind of damage a sound path does to a steady tone, and none in a
// tone that came through whole.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "tests/support/tone_analysis.h"

namespace {

std::vector<std::int16_t> Tone(int rate, double hz, double seconds, double amplitude = 8000) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(rate * seconds));
  for (std::size_t n = 0; n < samples.size(); ++n) {
    samples[n] =
        static_cast<std::int16_t>(amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(n) / rate));
  }
  return samples;
}

using Damage = void (*)(std::vector<std::int16_t>&, int rate);

void Whole(std::vector<std::int16_t>&, int) {}
void DropOneSample(std::vector<std::int16_t>& s, int rate) { s.erase(s.begin() + rate / 2 + 37); }
void RepeatOneSample(std::vector<std::int16_t>& s, int rate) { s.insert(s.begin() + rate / 2 + 37, s[rate / 2 + 37]); }
// Whole cycles of the tone (whole milliseconds at 1 kHz) would leave its
// phase as it was: these are not.
void DropTwoStretches(std::vector<std::int16_t>& s, int rate) {
  s.erase(s.begin() + rate, s.begin() + rate + rate * 75 / 10000);
  s.erase(s.begin() + rate / 3, s.begin() + rate / 3 + rate / 100 + 3);
}
void SilentGap(std::vector<std::int16_t>& s, int rate) { std::fill(s.begin() + rate, s.begin() + rate + rate / 50, 0); }
void QuietStartAndEnd(std::vector<std::int16_t>& s, int rate) {
  s.insert(s.begin(), static_cast<std::size_t>(rate / 3), 0);
  s.insert(s.end(), static_cast<std::size_t>(rate / 4), 0);
}

TEST(ToneContinuity, FindsEveryDamageAndNoneInAWholeTone) {
  struct Case {
    const char* what;
    Damage damage;
    int jumps;
    int dropouts;
  };
  const Case cases[] = {
      {"whole", Whole, 0, 0},
      {"silence before and after", QuietStartAndEnd, 0, 0},
      {"one sample dropped", DropOneSample, 1, 0},
      {"one sample repeated", RepeatOneSample, 1, 0},
      {"two stretches dropped", DropTwoStretches, 2, 0},
      {"a silent gap", SilentGap, 1, 2},
  };
  for (const int rate : {8000, 16000, 48000}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(rate));
      std::vector<std::int16_t> samples = Tone(rate, 1000, 2);
      c.damage(samples, rate);
      const ToneContinuity tone = MeasureToneContinuity(samples, rate, 1000);
      EXPECT_EQ(tone.jumps, c.jumps);
      EXPECT_EQ(tone.dropouts, c.dropouts);
      EXPECT_NEAR(tone.Seconds(), 2.0, 0.05);
      EXPECT_NEAR(tone.amplitude, 8000 / 32768.0, 0.01);
    }
  }
}

TEST(ToneContinuity, PitchIsTheMeanFrequencyAndLostSamplesRaiseIt) {
  EXPECT_NEAR(MeasureToneContinuity(Tone(16000, 1000, 3), 16000, 1000).pitchHz, 1000, 0.01);
  // A steady offset is a pitch, not a jump.
  const ToneContinuity sharp = MeasureToneContinuity(Tone(16000, 1012, 3), 16000, 1000);
  EXPECT_NEAR(sharp.pitchHz, 1012, 0.05);
  EXPECT_EQ(sharp.jumps, 0);
  // One sample in a hundred dropped: 1 % fast, and a jump in every frame.
  std::vector<std::int16_t> thinned;
  const std::vector<std::int16_t> tone = Tone(8000, 1000, 3);
  for (std::size_t n = 0; n < tone.size(); ++n) {
    if (n % 100 != 99) thinned.push_back(tone[n]);
  }
  const ToneContinuity fast = MeasureToneContinuity(thinned, 8000, 1000);
  EXPECT_NEAR(fast.pitchHz, 1010, 1);
  EXPECT_GT(fast.jumps, 50);
}

TEST(ToneContinuity, NoToneIsNoStretch) {
  EXPECT_EQ(MeasureToneContinuity({}, 8000, 1000).frames, 0);
  EXPECT_EQ(MeasureToneContinuity(std::vector<std::int16_t>(8000, 0), 8000, 1000).frames, 0);
}

}  // namespace
