// Sound confined to a band of frequencies, and how loud a recording is
// within one: the echo tests' far end and near voice are noise in a band
// (broadband, as a voice is, where a tone would fool an echo canceller's
// checks), and what comes back is measured in the band each one fills.
#pragma once

#include <cstdint>
#include <vector>

// Noise between `lowHz` and `highHz` (fourth-order edges) at `rms` (in
// sample units), the same for the same seed.
std::vector<std::int16_t> BandNoise(int rate, double seconds, double lowHz, double highHz, double rms, unsigned seed);

// The RMS level, as a share of full scale, of what lies between `lowHz`
// and `highHz` (the same filter).
double BandLevel(const std::vector<std::int16_t>& samples, int rate, double lowHz, double highHz);

// The median RMS level of its stretches of `window` samples: how loud a
// steady sound is, where a few moments without it do not count.
double MedianLevel(const std::vector<std::int16_t>& samples, std::size_t window);

// A stretch of samples: [from, from + count), cut to what there is.
std::vector<std::int16_t> Stretch(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t count);

// 20 log10(level / reference).
double Decibels(double level, double reference);
