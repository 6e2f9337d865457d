#include "sip/echo_delay.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sip {
namespace {

// Voice below 2 kHz is plenty to time an echo by; the search runs on every
// second sample (at 16 kHz every fourth), which costs a quarter as much, and
// the streams' own samples then tell the delay to the sample.
constexpr int kSearchRate = 4000;
// What of the search's band (up to half its rate) is kept.
constexpr double kBandTop = 0.8;
// Each block of 64 ms of microphone is correlated with the reference from
// the longest delay before it up to its end: both fit the transform unwrapped.
constexpr std::size_t kFftSize = 4096;
constexpr std::int64_t kBlock = 256;
// How much of the averaged spectrum each new block leaves: a third of a
// second of blocks counts.
constexpr float kKept = 0.7F;
// A block whose reference or microphone is this quiet (in sample units)
// holds no echo to time; it is not counted, and the last delay stays.
constexpr float kQuietLevel = 30;
// A clear peak: this many times the correlation's RMS over all delays (the
// highest of pure noise over 3,800 delays is about 4 times), and the
// highest elsewhere (2 ms or more away) at most this share of it.
constexpr float kPeakOverFloor = 8;
constexpr float kRunnerUpShare = 0.45F;
constexpr std::int64_t kGuard = kSearchRate * 2 / 1000;
// Each frequency counts by its coherence, but one far weaker than the
// spectrum's mean is held down: such bins are mostly the leakage of strong
// ones (which would make a tone look like a click) or noise.
constexpr float kWeakBinShare = 0.01F;
// Blocks in a row whose peaks agree (within one sample) before a delay
// counts: of the average (blocks alone: kLatestAgreeing, an echo that moved).
constexpr int kAgreeingBlocks = 3;
// How far (in samples at the streams' own rate) the echo must seem from
// where it was put before it is moved by a sample.
constexpr double kFineSlack = 0.75;
// Kept of each stream: the longest delay and a block, with room to wait for
// the other stream.
constexpr std::size_t kKeptSamples = 4 * kFftSize;

}  // namespace

EchoDelayEstimator::LowPass::LowPass(double hz, int rate) {
  // The audio EQ cookbook's Butterworth section.
  const double w = 2 * std::numbers::pi * hz / rate;
  const double alpha = std::sin(w) / std::numbers::sqrt2;
  const double cosine = std::cos(w);
  const double a0 = 1 + alpha;
  b0_ = static_cast<float>((1 - cosine) / 2 / a0);
  b1_ = 2 * b0_;
  b2_ = b0_;
  a1_ = static_cast<float>(-2 * cosine / a0);
  a2_ = static_cast<float>((1 - alpha) / a0);
}

float EchoDelayEstimator::LowPass::Run(float x) {
  const float y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
  x2_ = x1_;
  x1_ = x;
  y2_ = y1_;
  y1_ = y;
  return y;
}

EchoDelayEstimator::Stream::Stream(std::size_t capacity, int factor, int rate)
    : ring_(capacity, 0.0F),
      full_(capacity * static_cast<std::size_t>(factor), 0.0F),
      factor_(factor),
      first_(kBandTop * rate / factor / 2, rate),
      second_(kBandTop * rate / factor / 2, rate) {}

void EchoDelayEstimator::Stream::Add(float sample) {
  full_[static_cast<std::size_t>(fullCount_++) % full_.size()] = sample;
  const float low = factor_ > 1 ? second_.Run(first_.Run(sample)) : sample;
  if (++phase_ < factor_) return;
  phase_ = 0;
  ring_[static_cast<std::size_t>(count_) % ring_.size()] = low;
  ++count_;
}

float EchoDelayEstimator::Stream::At(std::int64_t index) const {
  if (index < 0 || index < Oldest() || index >= count_) return 0;
  return ring_[static_cast<std::size_t>(index) % ring_.size()];
}

float EchoDelayEstimator::Stream::FullAt(std::int64_t index) const {
  if (index < 0 || index < fullCount_ - static_cast<std::int64_t>(full_.size()) || index >= fullCount_) return 0;
  return full_[static_cast<std::size_t>(index) % full_.size()];
}

EchoDelayEstimator::EchoDelayEstimator(int rate, int maxDelayMs)
    : factor_(std::max(1, rate / kSearchRate)),
      maxLag_(std::min<std::int64_t>(static_cast<std::int64_t>(maxDelayMs) * (rate / factor_) / 1000,
                                     static_cast<std::int64_t>(kFftSize) - kBlock)),
      fft_(kFftSize),
      reference_(kKeptSamples, factor_, rate),
      microphone_(kKeptSamples, factor_, rate),
      work_(kFftSize),
      block_(kFftSize / 2 + 1),
      averaged_(kFftSize / 2 + 1) {}

void EchoDelayEstimator::AddReference(const std::int16_t* samples, std::size_t count) {
  Feed(reference_, samples, count);
}

void EchoDelayEstimator::AddReferenceSilence(std::size_t count) { Feed(reference_, nullptr, count); }

void EchoDelayEstimator::AddMicrophone(const std::int16_t* samples, std::size_t count) {
  Feed(microphone_, samples, count);
}

void EchoDelayEstimator::AddMicrophoneSilence(std::size_t count) { Feed(microphone_, nullptr, count); }

void EchoDelayEstimator::Feed(Stream& stream, const std::int16_t* samples, std::size_t count) {
  for (std::size_t n = 0; n < count; ++n) stream.Add(samples ? samples[n] : 0);
  Search();
}

void EchoDelayEstimator::Search() {
  while (microphone_.Count() >= nextBlock_ + kBlock && reference_.Count() >= nextBlock_ + kBlock) {
    // A stream that ran far ahead of the other has let go of what the block
    // needs: the search goes on from what both still keep.
    const std::int64_t kept = std::max(microphone_.Oldest(), reference_.Oldest() + maxLag_);
    if (nextBlock_ < kept) {
      nextBlock_ = kept;
      continue;
    }
    Correlate(nextBlock_);
    nextBlock_ += kBlock;
  }
}

void EchoDelayEstimator::Correlate(std::int64_t start) {
  // Microphone block m[n] = mic(start + n); reference r[n] = ref(start -
  // maxLag + n). An echo `d` behind its reference gives m[n] = g r[n +
  // maxLag - d]: the correlation's peak sits at maxLag - d.
  const std::int64_t span = kBlock + maxLag_;
  double microphoneEnergy = 0;
  double referenceEnergy = 0;
  for (std::size_t n = 0; n < kFftSize; ++n) {
    const auto i = static_cast<std::int64_t>(n);
    const float mic = i < kBlock ? microphone_.At(start + i) : 0.0F;
    const float ref = i < span ? reference_.At(start - maxLag_ + i) : 0.0F;
    microphoneEnergy += static_cast<double>(mic) * mic;
    referenceEnergy += static_cast<double>(ref) * ref;
    work_[n] = {mic, ref};
  }
  const double quiet = static_cast<double>(kQuietLevel) * kQuietLevel;
  if (microphoneEnergy < quiet * kBlock || referenceEnergy < quiet * static_cast<double>(span)) return;

  // One transform holds both real blocks: the microphone's in the real part,
  // the reference's in the imaginary part.
  fft_.Forward(work_);
  for (std::size_t k = 0; k <= kFftSize / 2; ++k) {
    const std::complex<float> x = work_[k];
    const std::complex<float> mirrored = std::conj(work_[(kFftSize - k) % kFftSize]);
    const std::complex<float> mic = (x + mirrored) * 0.5F;
    const std::complex<float> ref = (x - mirrored) * std::complex<float>(0.0F, -0.5F);
    block_.cross[k] = std::conj(mic) * ref;
    block_.microphone[k] = std::norm(mic);
    block_.reference[k] = std::norm(ref);
  }
  // The average finds an echo that a block alone hides (speech, both
  // talking); the block alone sees at once that it moved.
  ++searched_;
  averaged_.Add(block_, kKept);
  std::optional<std::int64_t> lag = latestVote_.Count(ClearPeak(block_), kLatestAgreeing, 1);
  if (lag && (!delay_ || std::abs(*lag * factor_ - *delay_) > factor_)) {
    // It moved: what the average holds is of where it was.
    averaged_ = block_;
    averagedVote_ = {};
  }
  if (!lag) lag = averagedVote_.Count(ClearPeak(averaged_), kAgreeingBlocks, 1);
  if (!lag) return;
  const double fine = Refined(start, *lag);
  const auto nearest = static_cast<std::int64_t>(std::lround(fine));
  // The blocks that agree began here: what the microphone gave before may
  // still hold the echo where it was.
  const std::int64_t from = (start - kBlock) * factor_;
  if (!delay_ || std::abs(fine - *delay_) > factor_) {
    delay_ = fine;
    delayFrom_ = from;
    fineVote_ = {};
  } else if (std::abs(fine - *delay_) > kFineSlack) {
    // Within a step of the search: a sample more or less counts only when
    // blocks in a row say so. An echo that seems to wander by less stays
    // where it was put: moving it to and fro by a measure's noise would
    // have the filter learn it anew each time.
    if (fineVote_.Count(nearest, kLatestAgreeing, 0)) {
      delay_ = fine;
      delayFrom_ = from;
    }
  } else {
    fineVote_ = {};
  }
}

double EchoDelayEstimator::Refined(std::int64_t start, std::int64_t lag) const {
  // The correlation at the streams' own rate, over the last two blocks, at
  // the delays the step of the search leaves open, and the peak between
  // samples from its neighbours (a parabola through three).
  const std::int64_t from = (start - kBlock) * factor_;
  const std::int64_t to = (start + kBlock) * factor_;
  const std::int64_t lowest = lag * factor_ - factor_;
  std::vector<double> scores;
  for (std::int64_t delay = lowest; delay <= lag * factor_ + factor_; ++delay) {
    double score = 0;
    for (std::int64_t n = from; n < to; ++n) {
      score += static_cast<double>(microphone_.FullAt(n)) * reference_.FullAt(n - delay);
    }
    scores.push_back(score);
  }
  std::size_t best = 1;
  for (std::size_t i = 1; i + 1 < scores.size(); ++i) {
    if (std::abs(scores[i]) > std::abs(scores[best])) best = i;
  }
  const double sign = scores[best] < 0 ? -1 : 1;
  const double before = sign * scores[best - 1];
  const double at = sign * scores[best];
  const double after = sign * scores[best + 1];
  const double curve = before - 2 * at + after;
  const double offset = curve < 0 ? std::clamp(0.5 * (before - after) / curve, -0.5, 0.5) : 0.0;
  return static_cast<double>(lowest + static_cast<std::int64_t>(best)) + offset;
}

void EchoDelayEstimator::Spectrum::Add(const Spectrum& block, float kept) {
  for (std::size_t k = 0; k < cross.size(); ++k) {
    cross[k] = kept * cross[k] + (1 - kept) * block.cross[k];
    microphone[k] = kept * microphone[k] + (1 - kept) * block.microphone[k];
    reference[k] = kept * reference[k] + (1 - kept) * block.reference[k];
  }
}

std::optional<std::int64_t> EchoDelayEstimator::Vote::Count(std::optional<std::int64_t> lag, int needed,
                                                            std::int64_t tolerance) {
  if (!lag) {
    *this = {};
    return std::nullopt;
  }
  agreeing = candidate && std::abs(*candidate - *lag) <= tolerance ? agreeing + 1 : 1;
  candidate = lag;
  return agreeing >= needed ? lag : std::nullopt;
}

std::optional<std::int64_t> EchoDelayEstimator::ClearPeak(const Spectrum& spectrum) {
  double meanScale = 0;
  for (std::size_t k = 0; k <= kFftSize / 2; ++k)
    meanScale += std::sqrt(spectrum.microphone[k] * spectrum.reference[k]);
  const auto weakScale = static_cast<float>(kWeakBinShare * meanScale / (kFftSize / 2 + 1));
  for (std::size_t k = 0; k <= kFftSize / 2; ++k) {
    const float scale = std::max(std::sqrt(spectrum.microphone[k] * spectrum.reference[k]), weakScale);
    // Tapered towards the top of the band: an echo between two samples of
    // the search would otherwise ring through every delay.
    const float taper = 0.5F + 0.5F * std::cos(std::numbers::pi_v<float> * static_cast<float>(k) / (kFftSize / 2));
    const std::complex<float> weighted = scale > 0 ? spectrum.cross[k] * (taper / scale) : std::complex<float>();
    work_[k] = weighted;
    if (k > 0 && k < kFftSize / 2) work_[kFftSize - k] = std::conj(weighted);
  }
  fft_.Inverse(work_);

  // The ends of the range are left out: where the reference block begins and
  // ends, a whitened narrow-band sound rings as if it were a click.
  const auto first = static_cast<std::size_t>(kGuard);
  const auto last = static_cast<std::size_t>(maxLag_ + 1 - kGuard);
  std::size_t peak = first;
  double sumSquares = 0;
  for (std::size_t j = first; j < last; ++j) {
    const float value = work_[j].real();
    sumSquares += static_cast<double>(value) * value;
    if (std::abs(value) > std::abs(work_[peak].real())) peak = j;
  }
  const float height = std::abs(work_[peak].real());
  const auto floor = static_cast<float>(std::sqrt(sumSquares / static_cast<double>(last - first)));
  float runnerUp = 0;
  for (std::size_t j = first; j < last; ++j) {
    if (j + kGuard < peak || j > peak + kGuard) runnerUp = std::max(runnerUp, std::abs(work_[j].real()));
  }
  if (height < kPeakOverFloor * floor || runnerUp > kRunnerUpShare * height) return std::nullopt;
  return maxLag_ - static_cast<std::int64_t>(peak);
}

}  // namespace sip
