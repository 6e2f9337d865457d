#include "tests/support/tone_analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// A sample lost or repeated moves a 1 kHz tone's phase by 0.39 rad at 16 kHz
// (0.13 at 48 kHz); the codec's own noise moves it by some thousandths.
constexpr double kPhaseJump = 0.1;

double Wrapped(double angle) { return std::remainder(angle, 2 * std::numbers::pi); }

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

struct Frame {
  double amplitude = 0;
  double phase = 0;
};

std::vector<Frame> Frames(const std::vector<std::int16_t>& samples, int rate, double hz) {
  std::vector<Frame> frames;
  const std::size_t length = static_cast<std::size_t>(rate / 100);
  if (length == 0) return frames;
  const double omega = 2 * std::numbers::pi * hz / rate;
  for (std::size_t start = 0; start + length <= samples.size(); start += length) {
    double re = 0;
    double im = 0;
    for (std::size_t n = start; n < start + length; ++n) {
      const double x = samples[n] / 32768.0;
      // Against the recording's own clock: a tone played whole keeps its phase.
      const double angle = std::fmod(omega * static_cast<double>(n), 2 * std::numbers::pi);
      re += x * std::cos(angle);
      im -= x * std::sin(angle);
    }
    frames.push_back({2 * std::hypot(re, im) / static_cast<double>(length), std::atan2(im, re)});
  }
  return frames;
}

}  // namespace

double ToneAmplitude(const std::vector<std::int16_t>& samples, int rate, double hz) {
  if (samples.empty()) return 0;
  const double omega = 2 * std::numbers::pi * hz / rate;
  const double coefficient = 2 * std::cos(omega);
  double previous = 0;
  double beforePrevious = 0;
  for (const std::int16_t sample : samples) {
    const double current = sample / 32768.0 + coefficient * previous - beforePrevious;
    beforePrevious = previous;
    previous = current;
  }
  const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
  return 2 * std::sqrt(std::max(0.0, power)) / static_cast<double>(samples.size());
}

double RmsLevel(const std::vector<std::int16_t>& samples) {
  if (samples.empty()) return 0;
  double sum = 0;
  for (const std::int16_t sample : samples) sum += (sample / 32768.0) * (sample / 32768.0);
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

std::vector<std::int16_t> Tail(const std::vector<std::int16_t>& samples, std::size_t count) {
  if (samples.size() <= count) return samples;
  return {samples.end() - static_cast<std::ptrdiff_t>(count), samples.end()};
}

ToneContinuity MeasureToneContinuity(const std::vector<std::int16_t>& samples, int rate, double hz) {
  ToneContinuity result;
  const std::vector<Frame> frames = Frames(samples, rate, hz);
  if (frames.empty()) return result;
  // Where the tone sounds: from the first to the last frame at least half as
  // strong as its loud frames.
  std::vector<double> amplitudes;
  for (const Frame& frame : frames) amplitudes.push_back(frame.amplitude);
  std::vector<double> sorted = amplitudes;
  std::sort(sorted.begin(), sorted.end());
  const double loud = sorted[sorted.size() * 9 / 10];
  if (loud <= 0) return result;
  const auto sounds = [&](const Frame& frame) { return frame.amplitude >= loud / 2; };
  const auto first = std::find_if(frames.begin(), frames.end(), sounds);
  const auto last = std::find_if(frames.rbegin(), frames.rend(), sounds).base();
  const std::vector<Frame> stretch(first, last);
  result.frames = static_cast<int>(stretch.size());
  std::vector<double> sounding;
  for (const Frame& frame : stretch) {
    if (sounds(frame)) sounding.push_back(frame.amplitude);
  }
  result.amplitude = Median(sounding);
  const auto dropped = [&](const Frame& frame) { return frame.amplitude < result.amplitude / 2; };

  // The phase step between whole frames; the usual one is the tone's offset
  // from `hz`, a different one a jump.
  std::vector<double> steps(stretch.size(), 0);
  std::vector<double> whole;
  for (std::size_t k = 1; k < stretch.size(); ++k) {
    if (dropped(stretch[k]) || dropped(stretch[k - 1])) continue;
    steps[k] = Wrapped(stretch[k].phase - stretch[k - 1].phase);
    whole.push_back(steps[k]);
  }
  const double usual = Median(whole);
  // A slip inside a frame moves the phase in that frame and the next: the
  // two count once. A gap counts once however long it lasts.
  bool open = false;
  bool inGap = false;
  double advance = 0;
  for (std::size_t k = 0; k < stretch.size(); ++k) {
    if (dropped(stretch[k])) {
      ++result.dropouts;
      if (!inGap) ++result.jumps;
      inGap = true;
      open = false;
      continue;
    }
    inGap = false;
    const bool step = k > 0 && !dropped(stretch[k - 1]);
    if (step) advance += steps[k];
    const bool jump = step && std::abs(Wrapped(steps[k] - usual)) > kPhaseJump;
    if (jump && !open) ++result.jumps;
    open = jump && !open;
  }
  const double frameSeconds = static_cast<double>(rate / 100) / rate;
  result.pitchHz =
      whole.empty() ? hz : hz + advance / (2 * std::numbers::pi * frameSeconds * static_cast<double>(whole.size()));
  return result;
}
