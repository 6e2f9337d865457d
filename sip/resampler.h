// Sample-rate conversion of 16-bit mono sound by a windowed-sinc filter, fed
// piece by piece, so a long recording never has to be held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace sip {

class Resampler {
 public:
  Resampler(int fromRate, int toRate);

  // Appends to `out` every output sample that the input so far completes.
  void Push(const std::int16_t* samples, std::size_t count, std::vector<std::int16_t>* out);
  // The input ends: appends what is left, as if silence followed.
  void Finish(std::vector<std::int16_t>* out);

 private:
  void Produce(bool ending, std::vector<std::int16_t>* out);

  long long up_;        // output samples per `down_` input samples
  long long down_;
  int halfWidth_;       // input samples on each side of an output sample
  std::vector<float> kernel_;  // per phase, 2 * halfWidth_ taps
  std::vector<std::pair<int, int>> used_;  // per phase, the taps that are not zero
  std::vector<float> input_;   // from input sample `inputStart_` on
  long long inputStart_ = 0;
  long long inputCount_ = 0;
  long long produced_ = 0;     // output samples made so far
};

// The whole of `samples` at `toRate`: as long as they last, no longer.
std::vector<std::int16_t> Resample(const std::vector<std::int16_t>& samples, int fromRate, int toRate);

}  // namespace sip
