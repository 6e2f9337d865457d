// A mixer element's range and the program's 16-bit volumes; the sound card's
// module builds this file too.
#include <algorithm>
#include <cmath>

#include "platform/sound/alsa_mixer.h"

namespace platform {
namespace {

constexpr long kFullScale = 65535;

}  // namespace

long ToElementRange(unsigned value, long min, long max) {
  if (max <= min) return min;
  const double share = static_cast<double>(std::min<unsigned>(value, kFullScale)) / kFullScale;
  return min + std::lround(share * static_cast<double>(max - min));
}

unsigned FromElementRange(long raw, long min, long max) {
  if (max <= min) return 0;
  const long clamped = std::clamp(raw, min, max);
  return static_cast<unsigned>(
      std::lround(static_cast<double>(clamped - min) * kFullScale / static_cast<double>(max - min)));
}

}  // namespace platform
