// A small in-place complex FFT of a fixed power-of-two size, for the echo
// canceller's delay search; nothing the engine ships offers one publicly.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace sip {

class Fft {
 public:
  explicit Fft(std::size_t size);  // a power of two

  std::size_t Size() const { return size_; }
  // X[k] = sum x[n] e^(-2 pi i k n / N)
  void Forward(std::vector<std::complex<float>>& data) const { Transform(data, false); }
  // x[n] = sum X[k] e^(+2 pi i k n / N), without the 1/N
  void Inverse(std::vector<std::complex<float>>& data) const { Transform(data, true); }

 private:
  void Transform(std::vector<std::complex<float>>& data, bool inverse) const;

  std::size_t size_;
  std::vector<std::size_t> reversed_;
  std::vector<std::complex<float>> twiddles_;  // e^(-2 pi i k / N), k < N/2
};

}  // namespace sip
