// Tells the echo canceller when the echo it cancels has moved.
#pragma once

#include <cstdint>
#include <vector>

namespace sip {

// Tells an echo that moved (the sound path played on after a hole, and the
// echo now comes earlier or later, or not at all for a moment) from the user
// talking over it: while the far end plays, the filter's residual jumps to
// the microphone's level with the microphone no louder than it was, or the
// microphone falls silent. The filter must not learn the moved echo (nor an
// echo that is gone) meanwhile: once the reference is taken from the echo's
// new place, what it learnt of the room fits again at once, where learning
// the room anew takes seconds.
class MoveWatch {
 public:
  void Reset() { *this = {}; }
  // Energies of one frame, per sample; true once the echo looks moved.
  bool Moved(double reference, double microphone, double residual) {
    if (reference < kQuiet) return false;
    const bool converged = microphone_ > 0 && residual_ < microphone_ * kConverged;
    const bool jumped = microphone >= kQuiet && residual > microphone * kJumped && microphone < microphone_ * kNoLouder;
    const bool vanished = microphone < microphone_ * kVanished;
    collapsed_ = converged && (jumped || vanished) ? collapsed_ + 1 : 0;
    // What the filter had is kept while the echo looks moved.
    if (collapsed_ == 0 && microphone >= kQuiet) {
      microphone_ = microphone_ > 0 ? kKept * microphone_ + (1 - kKept) * microphone : microphone;
      residual_ = residual_ > 0 ? kKept * residual_ + (1 - kKept) * residual : residual;
    }
    return collapsed_ >= kFrames;
  }
  // A frame no louder than the echo the microphone heard before it moved.
  bool OnlyEcho(double microphone) const { return microphone < microphone_ * kNoLouder; }

 private:
  static constexpr double kQuiet = 30.0 * 30.0;
  static constexpr double kConverged = 0.01;  // 20 dB taken out
  static constexpr double kJumped = 0.25;     // less than 6 dB
  static constexpr double kNoLouder = 2.0;    // 3 dB
  static constexpr double kVanished = 0.1;    // 10 dB quieter
  static constexpr double kKept = 0.9;        // some 80 ms at 8 ms frames
  static constexpr int kFrames = 1;
  double microphone_ = 0;
  double residual_ = 0;
  int collapsed_ = 0;
};

// The mean energy per sample of a frame.
double FrameEnergy(const std::vector<std::int16_t>& samples);

}  // namespace sip
