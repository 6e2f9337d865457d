// Signal analysis of recorded sound: how strong a tone is, how loud a stretch
// is, and whether a steady tone came through whole. Shared by the tests and
// the benchmarks, so both count a damaged tone the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The amplitude of one frequency (Goertzel), as a share of full scale.
double ToneAmplitude(const std::vector<std::int16_t>& samples, int rate, double hz);
// The RMS level of a stretch of samples, as a share of full scale.
double RmsLevel(const std::vector<std::int16_t>& samples);
// The last `count` samples (all when fewer).
std::vector<std::int16_t> Tail(const std::vector<std::int16_t>& samples, std::size_t count);

// How a steady tone survived its way: the samples are cut into 10 ms frames
// and the tone's phase is measured in each. A tone that is played whole keeps
// the same phase step from frame to frame; a sample dropped or repeated, a
// gap filled in, or a frame played twice moves the phase at once. Pitch is
// the mean frequency over the whole stretch, so lost samples raise it.
struct ToneContinuity {
  int frames = 0;        // 10 ms frames from the first to the last where the tone sounds
  int jumps = 0;         // disturbances: a phase jump (over one or two frames) or a gap in the tone
  int dropouts = 0;      // of those, frames where the tone was less than half as strong
  double pitchHz = 0;    // mean frequency over the stretch
  double amplitude = 0;  // median amplitude of the tone, as a share of full scale
  double Seconds() const { return frames / 100.0; }
};

// The phase is taken against one clock for the whole recording, so a tone of
// any frequency keeps one phase while it plays whole.
ToneContinuity MeasureToneContinuity(const std::vector<std::int16_t>& samples, int rate, double hz);
