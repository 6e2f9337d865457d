#include "sip/echo_canceller.h"

#include <mediastreamer2/msfactory.h>
#include <mediastreamer2/msfilter.h>
#include <mediastreamer2/msinterfaces.h>
#include <mediastreamer2/msqueue.h>
#include <mediastreamer2/msticker.h>
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "sip/echo_delay.h"

namespace sip {
namespace {

constexpr int kDefaultTailMs = 100;
// 8 ms frames, as the stock canceller cancels in.
constexpr int kFramesizeAt8k = 64;
// How long, in the media clock, a microphone frame waits for the far end's
// voice it may hold the echo of. After a stall the media clock catches up
// tick by tick and the far end's voice comes within those ticks; a wait this
// long means the far end plays nothing (before its first packet, on hold).
constexpr std::uint64_t kLongestWaitMs = 250;
// The longest echo searched for: a desktop's sound path and a room.
constexpr int kLongestEchoMs = 950;
// The echo's delay is placed this far into the tail, so that an echo that
// comes a little earlier, before the search has seen it move, is still
// within it.
constexpr int kLeadMs = 20;
// How long the filter is held at most while an echo that moved is looked
// for (see MoveWatch).
constexpr std::uint64_t kLongestHoldMs = 1000;
// A move of the echo's delay by more than this (in samples) is one to follow;
// the search tells a fraction of a sample more or less now and then.
constexpr double kMovedSamples = 1.5;
// Fresh blocks of the search that must see the echo where it was before a
// held filter learns again.
constexpr std::int64_t kConfirmingBlocks = 4;
// More reference than this ahead of the microphone: the microphone stopped.
constexpr int kLongestBacklogMs = 1000;
// Silence the sound card gets ahead of the far end's first sound. The card
// starts playing with what it was given and runs dry whenever the media
// thread, the sound library or the sound server is held up for longer; each
// time the voice gets a hole, and only the hole leaves it more to play from.
// This much from the start rides out a busy machine's stalls.
constexpr int kCushionMs = 120;

struct EchoStateDeleter {
  void operator()(SpeexEchoState* state) const { speex_echo_state_destroy(state); }
};
struct PreprocessDeleter {
  void operator()(SpeexPreprocessState* state) const { speex_preprocess_state_destroy(state); }
};

// The far end's voice as it was played, counted in samples from the first.
class PlayedVoice {
 public:
  void Reset(std::size_t capacity) {
    ring_.assign(capacity, 0);
    end_ = 0;
  }
  std::int64_t End() const { return end_; }
  void Append(const std::int16_t* samples, std::size_t count) {
    for (std::size_t n = 0; n < count; ++n) ring_[static_cast<std::size_t>(end_++) % ring_.size()] = samples[n];
  }
  void AppendSilence(std::size_t count) {
    for (std::size_t n = 0; n < count; ++n) ring_[static_cast<std::size_t>(end_++) % ring_.size()] = 0;
  }
  // Silence for what was never played or is no longer kept.
  void Read(std::int64_t from, std::vector<std::int16_t>& out) const {
    const std::int64_t oldest = end_ - static_cast<std::int64_t>(ring_.size());
    for (std::size_t n = 0; n < out.size(); ++n) {
      const std::int64_t at = from + static_cast<std::int64_t>(n);
      out[n] = at < 0 || at < oldest || at >= end_ ? 0 : ring_[static_cast<std::size_t>(at) % ring_.size()];
    }
  }

 private:
  std::vector<std::int16_t> ring_;
  std::int64_t end_ = 0;
};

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

// Reads the far end's voice between two of its samples: a windowed sinc of
// kTaps. A sound path that drops a sample of the sound card's own rate moves
// the echo by a fraction of one of ours; the filter's taps fit again only
// if the reference moves by as much.
class Interpolator {
 public:
  static constexpr int kHalf = 8;
  static constexpr int kTaps = 2 * kHalf;
  // Weights for a point `fraction` (0 to 1) past sample 0 from samples
  // -kHalf + 1 .. kHalf.
  void Place(double fraction) {
    fraction_ = fraction;
    for (int k = 0; k < kTaps; ++k) {
      const double t = fraction - (k - kHalf + 1);
      const double sinc = std::abs(t) < 1e-9 ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
      const double x = t / kHalf;
      const double window =
          std::abs(x) >= 1 ? 0.0
                           : 0.42 + 0.5 * std::cos(std::numbers::pi * x) + 0.08 * std::cos(2 * std::numbers::pi * x);
      weights_[static_cast<std::size_t>(k)] = sinc * window;
    }
  }
  double Fraction() const { return fraction_; }
  // out[n] at point from + n + fraction, from `around`, which holds the
  // samples from - kHalf + 1 on.
  void Run(const std::vector<std::int16_t>& around, std::vector<spx_int16_t>& out) const {
    for (std::size_t n = 0; n < out.size(); ++n) {
      double sum = 0;
      for (std::size_t k = 0; k < kTaps; ++k) sum += weights_[k] * around[n + k];
      out[n] = static_cast<spx_int16_t>(std::clamp(std::lround(sum), -32768L, 32767L));
    }
  }

 private:
  double fraction_ = 0;
  std::array<double, kTaps> weights_{};
};

double Energy(const std::vector<spx_int16_t>& samples) {
  double sum = 0;
  for (const spx_int16_t sample : samples) sum += static_cast<double>(sample) * sample;
  return samples.empty() ? 0 : sum / static_cast<double>(samples.size());
}

// Calls `use` with each piece of samples a block holds.
template <typename Use>
void EachPiece(const mblk_t* block, Use use) {
  for (const mblk_t* piece = block; piece; piece = piece->b_cont) {
    const auto count = static_cast<std::size_t>(piece->b_wptr - piece->b_rptr) / 2;
    if (count > 0) use(reinterpret_cast<const std::int16_t*>(piece->b_rptr), count);
  }
}

class Canceller {
 public:
  Canceller() { ms_bufferizer_init(&microphone_); }
  ~Canceller() { ms_bufferizer_uninit(&microphone_); }
  Canceller(const Canceller&) = delete;
  Canceller& operator=(const Canceller&) = delete;

  int rate = 8000;
  int tailMs = kDefaultTailMs;
  int delayMs = 0;
  int framesizeAt8k = kFramesizeAt8k;
  std::atomic<bool> bypass{false};

  void Start() {
    frame_ = std::max(1, framesizeAt8k * rate / 8000);
    echo_.reset(speex_echo_state_init(frame_, tailMs * rate / 1000));
    speex_echo_ctl(echo_.get(), SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    residual_.reset(speex_preprocess_state_init(frame_, rate));
    speex_preprocess_ctl(residual_.get(), SPEEX_PREPROCESS_SET_ECHO_STATE, echo_.get());
    // Residual echo is still taken out; a steady sound is not noise to us.
    int noSuppression = 0;
    speex_preprocess_ctl(residual_.get(), SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &noSuppression);
    microphoneFrame_.assign(static_cast<std::size_t>(frame_), 0);
    referenceFrame_.assign(static_cast<std::size_t>(frame_), 0);
    around_.assign(static_cast<std::size_t>(frame_ + Interpolator::kTaps - 1), 0);
    cushioned_ = false;
    Restart();
  }

  void Stop() {
    ms_bufferizer_flush(&microphone_);
    residual_.reset();
    echo_.reset();
    delay_.reset();
  }

  void Process(MSFilter* filter) {
    MSQueue* farEnd = filter->inputs[0];
    MSQueue* microphone = filter->inputs[1];
    if (!cushioned_ && farEnd && !ms_queue_empty(farEnd)) {
      cushioned_ = true;
      Put(filter->outputs[0], Silence(Bytes(kCushionMs)));
    }
    if (bypass || !echo_) {
      Forward(farEnd, filter->outputs[0]);
      Forward(microphone, filter->outputs[1]);
      // What was kept no longer lines up with what comes after.
      restart_ = true;
      return;
    }
    if (restart_) Restart();
    // The far end's voice goes on at once; the canceller keeps a copy.
    while (mblk_t* block = farEnd ? ms_queue_get(farEnd) : nullptr) {
      if (absent_) {
        // The far end plays again: what it plays now reaches the microphone
        // after the sound path's delay, as before it paused.
        PadReferenceTo(MicrophoneEnd());
        absent_ = false;
        waiting_ = false;
      }
      EachPiece(block, [this](const std::int16_t* samples, std::size_t count) {
        played_.Append(samples, count);
        delay_->AddReference(samples, count);
      });
      Put(filter->outputs[0], block);
    }
    while (mblk_t* block = microphone ? ms_queue_get(microphone) : nullptr) {
      if (!microphoneStarted_) {
        // What the far end played before the microphone started is never
        // heard in it: the microphone's first sample comes with the latest
        // reference.
        microphoneStarted_ = true;
        SkipMicrophone(played_.End() - MicrophoneEnd());
      }
      EachPiece(block,
                [this](const std::int16_t* samples, std::size_t count) { delay_->AddMicrophone(samples, count); });
      ms_bufferizer_put(&microphone_, block);
    }
    if (microphoneStarted_ && played_.End() - MicrophoneEnd() > Samples(kLongestBacklogMs)) {
      ms_message("%s: the microphone stopped; it goes on from the far end's latest voice", kEchoCancellerName);
      SkipMicrophone(played_.End() - MicrophoneEnd());
    }

    const std::size_t frameBytes = static_cast<std::size_t>(frame_) * 2;
    const std::uint64_t now = filter->ticker->time;
    while (ms_bufferizer_get_avail(&microphone_) >= frameBytes) {
      Follow();
      if (holding_) {
        const Release release = Released(now);
        if (release != Release::Held) {
          holding_ = false;
          // Placed anew, the filter must fit at once, or it is held again (the
          // echo moved on meanwhile). Where the echo stayed, the room itself
          // changed: the filter learns it.
          if (release == Release::Stayed) watch_.Reset();
          Follow();
          // The filter still holds the reference of before the hold, for
          // its tail's length: its output means nothing until then.
          settledAt_ = microphoneNext_ + Samples(tailMs + kLeadMs);
        }
      }
      // The reference's first sample: `from` and the interpolator's fraction.
      const auto from = static_cast<std::int64_t>(std::floor(static_cast<double>(microphoneNext_) - offset_));
      const std::int64_t needed = from + frame_ + Interpolator::kHalf;
      if (played_.End() < needed) {
        if (!absent_) {
          if (!waiting_) {
            waiting_ = true;
            waitingSince_ = now;
          }
          if (now - waitingSince_ < kLongestWaitMs) break;  // its reference is on its way
          ms_message("%s: the far end plays nothing, cancelling against silence", kEchoCancellerName);
          absent_ = true;
        }
        PadReferenceTo(std::max(needed, MicrophoneEnd()));
      }
      waiting_ = false;
      played_.Read(from - Interpolator::kHalf + 1, around_);
      interpolator_.Run(around_, referenceFrame_);
      ms_bufferizer_read(&microphone_, reinterpret_cast<std::uint8_t*>(microphoneFrame_.data()), frameBytes);
      microphoneNext_ += frame_;
      mblk_t* cleaned = allocb(frameBytes, 0);
      auto* samples = reinterpret_cast<spx_int16_t*>(cleaned->b_wptr);
      cleaned->b_wptr += frameBytes;
      if (holding_) {
        // The filter is not run: a filter that learnt the moved echo would
        // cancel nothing either. What only holds the echo is held down; the
        // user's voice, louder than the echo was, goes out as it is.
        std::memcpy(samples, microphoneFrame_.data(), frameBytes);
        if (watch_.OnlyEcho(Energy(microphoneFrame_))) HoldDown(samples);
        Put(filter->outputs[1], cleaned);
        continue;
      }
      speex_echo_cancellation(echo_.get(), microphoneFrame_.data(), referenceFrame_.data(), samples);
      cancelled_.assign(samples, samples + frame_);
      speex_preprocess_run(residual_.get(), samples);
      if (microphoneNext_ < settledAt_) {
        if (watch_.OnlyEcho(Energy(microphoneFrame_))) HoldDown(samples);
      } else if (watch_.Moved(Energy(referenceFrame_), Energy(microphoneFrame_), Energy(cancelled_))) {
        Hold(now);
        HoldDown(samples);
      }
      Put(filter->outputs[1], cleaned);
    }
  }

 private:
  std::size_t Bytes(int ms) const { return static_cast<std::size_t>(rate) * static_cast<std::size_t>(ms) / 1000 * 2; }
  std::int64_t Samples(int ms) const { return static_cast<std::int64_t>(rate) * ms / 1000; }
  std::int64_t MicrophoneEnd() {
    return microphoneNext_ + static_cast<std::int64_t>(ms_bufferizer_get_avail(&microphone_) / 2);
  }

  // Both streams counted anew; the filter keeps what it learnt of the room.
  void Restart() {
    ms_bufferizer_flush(&microphone_);
    played_.Reset(static_cast<std::size_t>(Samples(kLongestEchoMs + kLongestBacklogMs + 2 * tailMs)));
    microphoneNext_ = 0;
    microphoneStarted_ = false;
    // Until the echo is found: the sound card's own figure.
    offset_ = static_cast<double>(Samples(delayMs));
    interpolator_.Place(0);
    delay_ = std::make_unique<EchoDelayEstimator>(rate, kLongestEchoMs);
    absent_ = true;
    waiting_ = false;
    restart_ = false;
    holding_ = false;
    settledAt_ = 0;
    watch_.Reset();
  }

  // Places the echo the search found where the filter expects it. The room
  // is the same: the filter's taps fit again at once.
  void Follow() {
    const std::optional<double> delay = delay_->Delay();
    if (!delay || microphoneNext_ < delay_->DelayFrom()) return;
    const double offset = *delay - static_cast<double>(Samples(std::min(kLeadMs, tailMs / 4)));
    if (offset == offset_) return;
    ms_message("%s: the echo comes %.3f ms after the far end's voice", kEchoCancellerName, *delay * 1000.0 / rate);
    offset_ = offset;
    const double point = -offset_;
    interpolator_.Place(point - std::floor(point));
  }

  void Hold(std::uint64_t now) {
    ms_message("%s: the echo moved; the filter waits for where to", kEchoCancellerName);
    holding_ = true;
    holdSince_ = now;
    holdSearched_ = delay_->Searched();
    heldDelay_ = delay_->Delay();
  }

  // Held until the search found where the echo moved, or fresh blocks see
  // it where it was (or, at most, kLongestHoldMs).
  enum class Release { Held, Moved, Stayed };
  Release Released(std::uint64_t now) const {
    const std::optional<double> delay = delay_->Delay();
    if (delay && (!heldDelay_ || std::abs(*delay - *heldDelay_) > kMovedSamples)) return Release::Moved;
    if (now - holdSince_ >= kLongestHoldMs) return Release::Stayed;
    const bool confirmed = delay_->Searched() >= holdSearched_ + kConfirmingBlocks && delay_->SeesEcho();
    return confirmed ? Release::Stayed : Release::Held;
  }

  // An echo the filter cannot take out while it moved: some 30 dB down.
  void HoldDown(spx_int16_t* samples) const {
    for (int n = 0; n < frame_; ++n) samples[n] = static_cast<spx_int16_t>(samples[n] / 32);
  }

  void PadReferenceTo(std::int64_t end) {
    if (end <= played_.End()) return;
    const auto count = static_cast<std::size_t>(end - played_.End());
    played_.AppendSilence(count);
    delay_->AddReferenceSilence(count);
  }

  // Samples the microphone never gave: counted as silence, never cancelled.
  void SkipMicrophone(std::int64_t count) {
    if (count <= 0) return;
    microphoneNext_ += count;
    delay_->AddMicrophoneSilence(static_cast<std::size_t>(count));
  }

  static mblk_t* Silence(std::size_t bytes) {
    mblk_t* silence = allocb(bytes, 0);
    std::memset(silence->b_wptr, 0, bytes);
    silence->b_wptr += bytes;
    return silence;
  }

  static void Put(MSQueue* queue, mblk_t* block) {
    if (queue) {
      ms_queue_put(queue, block);
    } else {
      freemsg(block);
    }
  }

  static void Forward(MSQueue* from, MSQueue* to) {
    while (mblk_t* block = from ? ms_queue_get(from) : nullptr) Put(to, block);
  }

  PlayedVoice played_;               // the far end's voice as played, the echo's reference
  MSBufferizer microphone_;          // microphone samples waiting for their reference
  std::int64_t microphoneNext_ = 0;  // the count of the first of them
  // Microphone sample i holds the echo of the far end's voice at i - offset_
  // (placed kLeadMs into the tail), between two of its samples as a rule.
  double offset_ = 0;
  Interpolator interpolator_;
  std::vector<std::int16_t> around_;
  std::unique_ptr<EchoDelayEstimator> delay_;
  std::unique_ptr<SpeexEchoState, EchoStateDeleter> echo_;
  std::unique_ptr<SpeexPreprocessState, PreprocessDeleter> residual_;
  std::vector<spx_int16_t> microphoneFrame_;
  std::vector<spx_int16_t> referenceFrame_;
  std::vector<spx_int16_t> cancelled_;
  MoveWatch watch_;
  bool holding_ = false;        // the filter learns nothing while the echo moved
  std::int64_t settledAt_ = 0;  // the microphone sample from which its output counts again
  std::uint64_t holdSince_ = 0;
  std::int64_t holdSearched_ = 0;
  std::optional<double> heldDelay_;
  int frame_ = kFramesizeAt8k;
  bool absent_ = true;  // no far end plays: cancel against silence until one does
  bool waiting_ = false;
  bool microphoneStarted_ = false;
  bool restart_ = false;
  bool cushioned_ = false;  // the sound card got its cushion
  std::uint64_t waitingSince_ = 0;
};

Canceller& Of(MSFilter* filter) { return *static_cast<Canceller*>(filter->data); }

template <typename T>
T& Argument(void* argument) {
  return *static_cast<T*>(argument);
}

int SetRate(MSFilter* f, void* a) {
  Of(f).rate = Argument<int>(a);
  return 0;
}
int GetRate(MSFilter* f, void* a) {
  Argument<int>(a) = Of(f).rate;
  return 0;
}
int SetDelay(MSFilter* f, void* a) {
  Of(f).delayMs = std::max(0, Argument<int>(a));
  return 0;
}
int SetFramesize(MSFilter* f, void* a) {
  Of(f).framesizeAt8k = std::max(1, Argument<int>(a));
  return 0;
}
int SetTail(MSFilter* f, void* a) {
  Of(f).tailMs = std::max(1, Argument<int>(a));
  return 0;
}
int SetBypass(MSFilter* f, void* a) {
  Of(f).bypass = Argument<bool_t>(a) != 0;
  return 0;
}
int GetBypass(MSFilter* f, void* a) {
  Argument<bool_t>(a) = Of(f).bypass ? TRUE : FALSE;
  return 0;
}
// The canceller learns anew in every call: it has no state to keep.
int GetState(MSFilter*, void* a) {
  Argument<char*>(a) = nullptr;
  return -1;
}
int SetState(MSFilter*, void*) { return 0; }

MSFilterMethod kMethods[] = {
    {MS_FILTER_SET_SAMPLE_RATE, SetRate},           {MS_FILTER_GET_SAMPLE_RATE, GetRate},
    {MS_ECHO_CANCELLER_SET_DELAY, SetDelay},        {MS_ECHO_CANCELLER_SET_FRAMESIZE, SetFramesize},
    {MS_ECHO_CANCELLER_SET_TAIL_LENGTH, SetTail},   {MS_ECHO_CANCELLER_SET_BYPASS_MODE, SetBypass},
    {MS_ECHO_CANCELLER_GET_BYPASS_MODE, GetBypass}, {MS_ECHO_CANCELLER_GET_STATE_STRING, GetState},
    {MS_ECHO_CANCELLER_SET_STATE_STRING, SetState}, {0, nullptr},
};

MSFilterDesc kDescription = {
    .id = MS_FILTER_PLUGIN_ID,
    .name = kEchoCancellerName,
    .text = "Speex echo canceller that passes the far end on untouched",
    .category = MS_FILTER_OTHER,
    .enc_fmt = nullptr,
    .ninputs = 2,
    .noutputs = 2,
    // The filter's C interface owns its state from init to uninit.
    .init = [](MSFilter* f) { f->data = new Canceller(); },
    .preprocess = [](MSFilter* f) { Of(f).Start(); },
    .process = [](MSFilter* f) { Of(f).Process(f); },
    .postprocess = [](MSFilter* f) { Of(f).Stop(); },
    .uninit = [](MSFilter* f) { delete &Of(f); },
    .methods = kMethods,
    .flags = 0,
};

}  // namespace

void UseOurEchoCanceller(MSFactory* factory) {
  if (!factory) return;
  if (!ms_factory_lookup_filter_by_name(factory, kEchoCancellerName))
    ms_factory_register_filter(factory, &kDescription);
  ms_factory_set_echo_canceller_filter_name(factory, kEchoCancellerName);
}

}  // namespace sip
