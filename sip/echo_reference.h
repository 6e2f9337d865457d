// The echo canceller's reference: the far end's voice as it was played,
// counted in samples from the first, and read between two of its samples.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace sip {

// The far end's voice as it was played, counted in samples from the first.
class PlayedVoice {
 public:
  void Reset(std::size_t capacity) {
    ring_.assign(capacity, 0);
    end_ = 0;
  }
  std::int64_t End() const { return end_; }
  void Append(const std::int16_t* samples, std::size_t count) {
    for (std::size_t n = 0; n < count; ++n) ring_[static_cast<std::size_t>(end_++) % ring_.size()] = samples[n];
  }
  void AppendSilence(std::size_t count) {
    for (std::size_t n = 0; n < count; ++n) ring_[static_cast<std::size_t>(end_++) % ring_.size()] = 0;
  }
  // Silence for what was never played or is no longer kept.
  void Read(std::int64_t from, std::vector<std::int16_t>& out) const {
    const std::int64_t oldest = end_ - static_cast<std::int64_t>(ring_.size());
    for (std::size_t n = 0; n < out.size(); ++n) {
      const std::int64_t at = from + static_cast<std::int64_t>(n);
      out[n] = at < 0 || at < oldest || at >= end_ ? 0 : ring_[static_cast<std::size_t>(at) % ring_.size()];
    }
  }

 private:
  std::vector<std::int16_t> ring_;
  std::int64_t end_ = 0;
};

// Reads the far end's voice between two of its samples: a windowed sinc of
// kTaps. A sound path that drops a sample of the sound card's own rate moves
// the echo by a fraction of one of ours; the filter's taps fit again only
// if the reference moves by as much.
class Interpolator {
 public:
  static constexpr int kHalf = 8;
  static constexpr int kTaps = 2 * kHalf;
  // Weights for a point `fraction` (0 to 1) past sample 0 from samples
  // -kHalf + 1 .. kHalf.
  void Place(double fraction) {
    fraction_ = fraction;
    for (int k = 0; k < kTaps; ++k) {
      const double t = fraction - (k - kHalf + 1);
      const double sinc = std::abs(t) < 1e-9 ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
      const double x = t / kHalf;
      const double window =
          std::abs(x) >= 1 ? 0.0
                           : 0.42 + 0.5 * std::cos(std::numbers::pi * x) + 0.08 * std::cos(2 * std::numbers::pi * x);
      weights_[static_cast<std::size_t>(k)] = sinc * window;
    }
  }
  double Fraction() const { return fraction_; }
  // out[n] at point from + n + fraction, from `around`, which holds the
  // samples from - kHalf + 1 on.
  void Run(const std::vector<std::int16_t>& around, std::vector<std::int16_t>& out) const {
    for (std::size_t n = 0; n < out.size(); ++n) {
      double sum = 0;
      for (std::size_t k = 0; k < kTaps; ++k) sum += weights_[k] * around[n + k];
      out[n] = static_cast<std::int16_t>(std::clamp(std::lround(sum), -32768L, 32767L));
    }
  }

 private:
  double fraction_ = 0;
  std::array<double, kTaps> weights_{};
};

}  // namespace sip
