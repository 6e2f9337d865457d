/*
 * Computes a radix-2 FFT in place: the constructor builds the bit-reversal permutation and the
 * twiddle factors once, and Transform reorders the data by it, then runs log2(N) butterfly stages,
 * using conjugated twiddles for the inverse and no scaling.
 */
#include "sip/fft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace sip {

Fft::Fft(std::size_t size) : size_(size), reversed_(size), twiddles_(size / 2) {
  std::size_t bits = 0;
  while ((std::size_t{1} << bits) < size) ++bits;
  for (std::size_t n = 0; n < size; ++n) {
    std::size_t r = 0;
    // Reverses n's low `bits` bits: for size 8, n = 1 (001) maps to 4 (100).
    for (std::size_t b = 0; b < bits; ++b) r |= ((n >> b) & 1) << (bits - 1 - b);
    reversed_[n] = r;
  }
  for (std::size_t k = 0; k < size / 2; ++k) {
    const double angle = -2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(size);
    twiddles_[k] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
  }
}

void Fft::Transform(std::vector<std::complex<float>>& data, bool inverse) const {
  for (std::size_t n = 0; n < size_; ++n) {
    if (n < reversed_[n]) std::swap(data[n], data[reversed_[n]]);
  }
  for (std::size_t length = 2; length <= size_; length <<= 1) {
    const std::size_t half = length / 2;
    // A stage's twiddle e^(-2 pi i k / length) is twiddles_[k * size / length]; for size 8, length
    // 4 and k = 1 it is twiddles_[2].
    const std::size_t stride = size_ / length;
    for (std::size_t start = 0; start < size_; start += length) {
      for (std::size_t k = 0; k < half; ++k) {
        const std::complex<float> w = inverse ? std::conj(twiddles_[k * stride]) : twiddles_[k * stride];
        const std::complex<float> odd = data[start + k + half] * w;
        data[start + k + half] = data[start + k] - odd;
        data[start + k] += odd;
      }
    }
  }
}

}  // namespace sip
