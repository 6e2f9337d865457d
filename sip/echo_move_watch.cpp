/*
 * Computes a frame's mean squared sample, the per-sample energy that MoveWatch::Moved takes.
 */
#include "sip/echo_move_watch.h"

namespace sip {

double FrameEnergy(const std::vector<std::int16_t>& samples) {
  double sum = 0;
  for (const std::int16_t sample : samples) sum += static_cast<double>(sample) * sample;
  // An empty frame gives 0 instead of dividing by zero.
  return samples.empty() ? 0 : sum / static_cast<double>(samples.size());
}

}  // namespace sip
