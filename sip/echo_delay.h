// Finds how far behind the far end's voice its echo reaches the microphone,
// from the two streams themselves: a desktop's sound path (sound server,
// USB or Bluetooth headsets, a busy machine's stalls) puts 20 ms to well over
// 300 ms between them, and moves it while a call goes on, so no fixed
// alignment holds.
//
// Both streams are counted in samples from their first one: the echo of
// reference sample j is expected in microphone sample j + Delay(). The search
// cross-correlates them, each frequency weighted by its coherence so the
// bins where the echo stands out count and the rest hardly does, and takes a
// delay only when its peak stands clear of the rest of the correlation in
// blocks in a row: of the cross-spectrum averaged over the last blocks,
// which finds an echo under speech or the user's own voice, or of each block
// alone, which sees at once that a clear echo moved. A tone or a periodic
// sound correlates at every period and proves nothing; a silent far end or
// microphone leaves the last delay found as it was.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sip/fft.h"

namespace sip {

class EchoDelayEstimator {
 public:
  // Both streams at `rate`; echoes up to `maxDelayMs` are found.
  EchoDelayEstimator(int rate, int maxDelayMs);

  void AddReference(const std::int16_t* samples, std::size_t count);
  void AddReferenceSilence(std::size_t count);
  void AddMicrophone(const std::int16_t* samples, std::size_t count);
  // Samples the microphone never gave, counted as silence.
  void AddMicrophoneSilence(std::size_t count);

  // In samples at `rate`, with its fraction of a sample; none until an
  // echo was found.
  std::optional<double> Delay() const { return delay_; }
  // The microphone sample from which on Delay() holds: a burst of
  // microphone after a stall is searched before it is cancelled, and its
  // older part may hold the echo where it was.
  std::int64_t DelayFrom() const { return delayFrom_; }
  // Blocks searched so far (quiet ones are not), and whether the latest of
  // them agree on a clear echo.
  std::int64_t Searched() const { return searched_; }
  bool SeesEcho() const { return latestVote_.agreeing >= kLatestAgreeing; }

 private:
  // A second-order low-pass section.
  class LowPass {
   public:
    LowPass(double hz, int rate);
    float Run(float x);

   private:
    float b0_, b1_, b2_, a1_, a2_;
    float x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
  };

  // One stream, and the same brought down to the search's rate.
  class Stream {
   public:
    Stream(std::size_t capacity, int factor, int rate);
    void Add(float sample);
    float At(std::int64_t index) const;      // 0 for what is not kept
    float FullAt(std::int64_t index) const;  // the same at the stream's own rate
    std::int64_t Count() const { return count_; }
    std::int64_t Oldest() const { return count_ - static_cast<std::int64_t>(ring_.size()); }

   private:
    std::vector<float> ring_;
    std::vector<float> full_;
    int factor_;
    std::int64_t count_ = 0;
    std::int64_t fullCount_ = 0;
    // Nothing above the search's band may fold into it: the echo of a
    // folded sound is no delayed copy of the folded reference.
    LowPass first_;
    LowPass second_;
    int phase_ = 0;
  };

  static constexpr int kLatestAgreeing = 2;

  // Bins 0..N/2 of a cross-spectrum and the two power spectra.
  struct Spectrum {
    explicit Spectrum(std::size_t bins) : cross(bins), microphone(bins, 0.0F), reference(bins, 0.0F) {}
    void Add(const Spectrum& block, float kept);
    std::vector<std::complex<float>> cross;
    std::vector<float> microphone;
    std::vector<float> reference;
  };
  // Blocks in a row whose clear peaks agree (within `tolerance`).
  struct Vote {
    std::optional<std::int64_t> Count(std::optional<std::int64_t> lag, int needed, std::int64_t tolerance);
    std::optional<std::int64_t> candidate;
    int agreeing = 0;
  };

  // `count` samples into `stream` (silence when `samples` is null), then a
  // search.
  void Feed(Stream& stream, const std::int16_t* samples, std::size_t count);
  void Search();
  void Correlate(std::int64_t start);
  // The delay (at the search's rate) whose correlation peak stands clear.
  std::optional<std::int64_t> ClearPeak(const Spectrum& spectrum);
  // The delay at the streams' own rate within a step of `lag`, with its
  // fraction of a sample.
  double Refined(std::int64_t start, std::int64_t lag) const;

  int factor_;
  std::int64_t maxLag_;  // at the search's rate
  Fft fft_;
  Stream reference_;
  Stream microphone_;
  std::int64_t nextBlock_ = 0;  // the first microphone sample not searched yet
  std::vector<std::complex<float>> work_;
  Spectrum block_;
  Spectrum averaged_;
  Vote averagedVote_;
  Vote latestVote_;
  Vote fineVote_;
  std::optional<double> delay_;
  std::int64_t delayFrom_ = 0;
  std::int64_t searched_ = 0;
};

}  // namespace sip
