#include "sip/resampler.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace sip {
namespace {

// Zero crossings of the sinc on each side and the Kaiser window's beta: a
// passband flat to 0.1 dB up to 90 % of the lower Nyquist frequency, and
// what lies 10 % beyond it some 80 dB down.
constexpr int kZeroCrossings = 32;
constexpr double kKaiserBeta = 8.0;
constexpr double kPi = 3.14159265358979323846;

double BesselI0(double x) {
  double sum = 1;
  double term = 1;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

double Kaiser(double x) {  // x in [-1, 1]
  return BesselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1 - x * x))) / BesselI0(kKaiserBeta);
}

std::int16_t Clamp(double value) {
  return static_cast<std::int16_t>(std::lround(std::clamp(value, -32768.0, 32767.0)));
}

}  // namespace

Resampler::Resampler(int fromRate, int toRate) {
  const long long common = std::gcd(static_cast<long long>(fromRate), static_cast<long long>(toRate));
  up_ = toRate / common;
  down_ = fromRate / common;
  if (up_ == down_) {  // the same rate: every sample as it is
    halfWidth_ = 1;
    kernel_ = {1.0f, 0.0f};
    used_ = {{0, 1}};
    return;
  }
  // At the lower rate's Nyquist frequency; the filter widens as it narrows.
  const double cutoff = std::min(1.0, static_cast<double>(up_) / static_cast<double>(down_));
  halfWidth_ = static_cast<int>(std::ceil(kZeroCrossings / cutoff));
  kernel_.resize(static_cast<std::size_t>(up_) * 2 * static_cast<std::size_t>(halfWidth_));
  for (long long phase = 0; phase < up_; ++phase) {
    const double offset = static_cast<double>(phase) / static_cast<double>(up_);
    for (int tap = 0; tap < 2 * halfWidth_; ++tap) {
      // The tap's input sample lies `t` input samples from the output sample.
      const double t = (tap - halfWidth_ + 1) - offset;
      const double x = cutoff * t;
      const double sinc = x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
      const double window = std::abs(t) >= halfWidth_ ? 0.0 : Kaiser(t / halfWidth_);
      kernel_[static_cast<std::size_t>(phase * 2 * halfWidth_ + tap)] = static_cast<float>(cutoff * sinc * window);
    }
  }
  // Taps that are zero cost nothing: at twice the rate every other output
  // sample is an input sample as it was.
  for (long long phase = 0; phase < up_; ++phase) {
    const float* taps = &kernel_[static_cast<std::size_t>(phase * 2 * halfWidth_)];
    int first = 0;
    int last = 2 * halfWidth_;
    while (first < last && std::abs(taps[first]) < 1e-7f) ++first;
    while (last > first && std::abs(taps[last - 1]) < 1e-7f) --last;
    used_.emplace_back(first, last);
  }
}

void Resampler::Push(const std::int16_t* samples, std::size_t count, std::vector<std::int16_t>* out) {
  input_.insert(input_.end(), samples, samples + count);
  inputCount_ += static_cast<long long>(count);
  Produce(false, out);
}

void Resampler::Finish(std::vector<std::int16_t>* out) { Produce(true, out); }

void Resampler::Produce(bool ending, std::vector<std::int16_t>* out) {
  // Output sample k lies at input position k * down / up.
  const long long total = ending ? (inputCount_ * up_ + down_ - 1) / down_ : -1;
  for (;; ++produced_) {
    const long long position = produced_ * down_;
    const long long base = position / up_;
    const long long phase = position % up_;
    if (ending ? produced_ >= total : base + halfWidth_ >= inputCount_) break;
    const float* taps = &kernel_[static_cast<std::size_t>(phase * 2 * halfWidth_)];
    // Tap 0 meets input sample `origin`; before the start and after the
    // end there is silence.
    const long long origin = base - halfWidth_ + 1;
    const auto [used, usedEnd] = used_[static_cast<std::size_t>(phase)];
    const long long first = std::max<long long>(used, inputStart_ - origin);
    const long long last = std::min<long long>(usedEnd, inputCount_ - origin);
    double sum = 0;
    if (first < last) {
      const float* samples = input_.data() + (origin + first - inputStart_);
      for (long long k = 0; k < last - first; ++k) sum += taps[first + k] * samples[k];
    }
    out->push_back(Clamp(sum));
  }
  // Keep what the next output samples still reach back to.
  const long long keepFrom = std::max(inputStart_, (produced_ * down_) / up_ - halfWidth_);
  input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(keepFrom - inputStart_));
  inputStart_ = keepFrom;
}

std::vector<std::int16_t> Resample(const std::vector<std::int16_t>& samples, int fromRate, int toRate) {
  Resampler resampler(fromRate, toRate);
  std::vector<std::int16_t> out;
  out.reserve(samples.size() * static_cast<std::size_t>(toRate) / static_cast<std::size_t>(fromRate) + 1);
  resampler.Push(samples.data(), samples.size(), &out);
  resampler.Finish(&out);
  return out;
}

}  // namespace sip
