/*
 * Makes seeded Gaussian noise, runs it through two high-pass and two low-pass biquad sections, and
 * scales it to a requested RMS before narrowing it to 16-bit samples. BandLevel runs the same
 * four-section chain over recorded samples scaled to full scale, so noise made here and its
 * measurement share one filter. MedianLevel and Stretch cut recordings into pieces, and Decibels
 * turns two levels into a ratio.
 */
#include "tests/support/band_sound.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace {

// A second-order Butterworth section (the audio EQ cookbook's).
class Section {
 public:
  // The corner becomes radians per sample (1000 Hz at 16000 gives w = π/8), alpha is sin(w)/(2Q)
  // with Q = √2/2, and every coefficient is divided by a0 so Run needs no a0 term. The low-pass
  // numerator is (1−cos w)/2 times [1, 2, 1]; the high-pass one is (1+cos w)/2 times [1, −2, 1].
  Section(bool lowPass, double hz, int rate) {
    const double w = 2 * std::numbers::pi * hz / rate;
    const double alpha = std::sin(w) / (2 * std::numbers::sqrt2 / 2);
    const double cosine = std::cos(w);
    const double a0 = 1 + alpha;
    const double edge = lowPass ? (1 - cosine) / 2 : (1 + cosine) / 2;
    b0_ = edge / a0;
    b1_ = (lowPass ? 2 * edge : -2 * edge) / a0;
    b2_ = edge / a0;
    a1_ = -2 * cosine / a0;
    a2_ = (1 - alpha) / a0;
  }
  // Each output uses the two previous inputs and outputs, so a section must see samples in order
  // and carries state between calls.
  double Run(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  double b0_, b1_, b2_, a1_, a2_;
  // History starts at zero, so the first outputs are the filter settling from silence.
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

std::vector<double> BandPassed(std::vector<double> samples, int rate, double lowHz, double highHz) {
  // Each section is copied with fresh history and run over the whole buffer before the next one.
  // Two equal second-order sections in series give a fourth-order edge. lowHz is the high-pass
  // corner and highHz the low-pass one.
  for (Section section : {Section(false, lowHz, rate), Section(false, lowHz, rate), Section(true, highHz, rate),
                          Section(true, highHz, rate)}) {
    for (double& sample : samples) sample = section.Run(sample);
  }
  return samples;
}

double Rms(const std::vector<double>& samples) {
  // An empty buffer returns 0 rather than dividing by zero.
  if (samples.empty()) return 0;
  double sum = 0;
  for (const double sample : samples) sum += sample * sample;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

}  // namespace

std::vector<std::int16_t> BandNoise(int rate, double seconds, double lowHz, double highHz, double rms, unsigned seed) {
  std::mt19937 generator(seed);
  std::normal_distribution<double> normal(0, 1);
  // The length truncates: 16000 × 0.5 s gives 8000 samples.
  std::vector<double> white(static_cast<std::size_t>(rate * seconds));
  for (double& sample : white) sample = normal(generator);
  const std::vector<double> band = BandPassed(std::move(white), rate, lowHz, highHz);
  // The 1e-9 floor keeps a silent or empty band from dividing by zero.
  const double scale = rms / std::max(Rms(band), 1e-9);
  std::vector<std::int16_t> samples(band.size());
  for (std::size_t n = 0; n < band.size(); ++n) {
    // Peaks beyond ±32767 are flattened before narrowing, so the output RMS can fall slightly
    // below `rms`.
    samples[n] = static_cast<std::int16_t>(std::clamp(band[n] * scale, -32767.0, 32767.0));
  }
  return samples;
}

double BandLevel(const std::vector<std::int16_t>& samples, int rate, double lowHz, double highHz) {
  std::vector<double> scaled(samples.size());
  // Dividing by 32768 makes full scale about 1.0.
  for (std::size_t n = 0; n < samples.size(); ++n) scaled[n] = samples[n] / 32768.0;
  return Rms(BandPassed(std::move(scaled), rate, lowHz, highHz));
}

double MedianLevel(const std::vector<std::int16_t>& samples, std::size_t window) {
  std::vector<double> levels;
  // A zero window gives no stretches, and a partial last stretch is dropped: 1000 samples in
  // windows of 320 give 3 levels, and the last 40 samples are ignored.
  for (std::size_t at = 0; window > 0 && at + window <= samples.size(); at += window) {
    std::vector<double> stretch(window);
    for (std::size_t n = 0; n < window; ++n) stretch[n] = samples[at + n] / 32768.0;
    levels.push_back(Rms(stretch));
  }
  if (levels.empty()) return 0;
  // With an even count this picks the upper middle: of 4 levels, the third smallest. nth_element
  // only partly reorders `levels`.
  const auto middle = levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2);
  std::nth_element(levels.begin(), middle, levels.end());
  return *middle;
}

std::vector<std::int16_t> Stretch(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t count) {
  // A start past the end yields an empty vector, and the end is cut to the size.
  const std::size_t begin = std::min(from, samples.size());
  const std::size_t end = std::min(samples.size(), begin + count);
  return {samples.begin() + static_cast<std::ptrdiff_t>(begin), samples.begin() + static_cast<std::ptrdiff_t>(end)};
}

// The 1e-12 floor turns a zero level into a finite, very negative value. A level of 0.1 against 1
// gives −20 dB.
double Decibels(double level, double reference) { return 20 * std::log10(std::max(level, 1e-12) / reference); }
