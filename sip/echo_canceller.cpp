#include "sip/echo_canceller.h"

#include <mediastreamer2/msfactory.h>
#include <mediastreamer2/msfilter.h>
#include <mediastreamer2/msinterfaces.h>
#include <mediastreamer2/msqueue.h>
#include <mediastreamer2/msticker.h>
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "sip/echo_delay.h"
#include "sip/echo_move_watch.h"
#include "sip/echo_reference.h"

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
        if (watch_.OnlyEcho(FrameEnergy(microphoneFrame_))) HoldDown(samples);
        Put(filter->outputs[1], cleaned);
        continue;
      }
      speex_echo_cancellation(echo_.get(), microphoneFrame_.data(), referenceFrame_.data(), samples);
      cancelled_.assign(samples, samples + frame_);
      speex_preprocess_run(residual_.get(), samples);
      if (microphoneNext_ < settledAt_) {
        if (watch_.OnlyEcho(FrameEnergy(microphoneFrame_))) HoldDown(samples);
      } else if (watch_.Moved(FrameEnergy(referenceFrame_), FrameEnergy(microphoneFrame_), FrameEnergy(cancelled_))) {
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
