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
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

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
// More reference than this waiting beyond the delay: the microphone stopped.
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

class Canceller {
 public:
  Canceller() {
    ms_bufferizer_init(&reference_);
    ms_bufferizer_init(&microphone_);
  }
  ~Canceller() {
    ms_bufferizer_uninit(&reference_);
    ms_bufferizer_uninit(&microphone_);
  }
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
    absent_ = true;
    waiting_ = false;
    cushioned_ = false;
  }

  void Stop() {
    ms_bufferizer_flush(&reference_);
    ms_bufferizer_flush(&microphone_);
    residual_.reset();
    echo_.reset();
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
      ms_bufferizer_flush(&reference_);
      ms_bufferizer_flush(&microphone_);
      absent_ = true;
      return;
    }
    // The far end's voice goes on at once; the canceller keeps a copy.
    while (mblk_t* block = farEnd ? ms_queue_get(farEnd) : nullptr) {
      ms_bufferizer_put(&reference_, copymsg(block));
      Put(filter->outputs[0], block);
    }
    if (ms_bufferizer_get_avail(&reference_) > Bytes(EchoDelayMs() + kLongestBacklogMs)) Align();
    if (microphone) ms_bufferizer_put_from_queue(&microphone_, microphone);

    const std::size_t frameBytes = static_cast<std::size_t>(frame_) * 2;
    const std::uint64_t now = filter->ticker->time;
    while (ms_bufferizer_get_avail(&microphone_) >= frameBytes) {
      bool haveReference = ms_bufferizer_get_avail(&reference_) >= frameBytes;
      if (!haveReference && !absent_) {
        if (!waiting_) {
          waiting_ = true;
          waitingSince_ = now;
        }
        if (now - waitingSince_ < kLongestWaitMs) break;  // its reference is on its way
        ms_message("%s: the far end plays nothing, cancelling against silence", kEchoCancellerName);
        absent_ = true;
      }
      waiting_ = false;
      if (haveReference && absent_) {
        // The far end plays again: what it plays now is what the microphone
        // may hear `delay` from now.
        absent_ = false;
        Align();
        haveReference = ms_bufferizer_get_avail(&reference_) >= frameBytes;
      }
      if (haveReference) {
        ms_bufferizer_read(&reference_, reinterpret_cast<std::uint8_t*>(referenceFrame_.data()), frameBytes);
      } else {
        std::fill(referenceFrame_.begin(), referenceFrame_.end(), 0);
      }
      ms_bufferizer_read(&microphone_, reinterpret_cast<std::uint8_t*>(microphoneFrame_.data()), frameBytes);
      mblk_t* cleaned = allocb(frameBytes, 0);
      auto* samples = reinterpret_cast<spx_int16_t*>(cleaned->b_wptr);
      speex_echo_cancellation(echo_.get(), microphoneFrame_.data(), referenceFrame_.data(), samples);
      speex_preprocess_run(residual_.get(), samples);
      cleaned->b_wptr += frameBytes;
      Put(filter->outputs[1], cleaned);
    }
  }

 private:
  std::size_t Bytes(int ms) const { return static_cast<std::size_t>(rate) * static_cast<std::size_t>(ms) / 1000 * 2; }

  // The far end's voice reaches the speaker the card's own delay and the
  // cushion after it passes here.
  int EchoDelayMs() const { return delayMs + kCushionMs; }

  static mblk_t* Silence(std::size_t bytes) {
    mblk_t* silence = allocb(bytes, 0);
    std::memset(silence->b_wptr, 0, bytes);
    silence->b_wptr += bytes;
    return silence;
  }

  // From here on the reference of each microphone frame is the far end's
  // voice that was played `EchoDelayMs()` before it came in, counted in samples. The
  // microphone samples that wait came in earlier: as much older reference
  // is theirs.
  void Align() {
    const std::size_t wanted = Bytes(EchoDelayMs()) + ms_bufferizer_get_avail(&microphone_);
    const std::size_t have = ms_bufferizer_get_avail(&reference_);
    ms_message("%s: aligning the echo reference (%zu bytes waiting, %zu wanted)", kEchoCancellerName, have, wanted);
    if (have > wanted) {
      ms_bufferizer_skip_bytes(&reference_, static_cast<int>(have - wanted));
    } else if (have < wanted) {
      mblk_t* silence = Silence(wanted - have);
      // Ahead of what is there: the reference is older than the voice kept.
      std::vector<std::uint8_t> kept(have);
      ms_bufferizer_read(&reference_, kept.data(), have);
      ms_bufferizer_put(&reference_, silence);
      if (have > 0) {
        mblk_t* back = allocb(have, 0);
        std::memcpy(back->b_wptr, kept.data(), have);
        back->b_wptr += have;
        ms_bufferizer_put(&reference_, back);
      }
    }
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

  MSBufferizer reference_;   // the far end's voice as played, not yet cancelled against
  MSBufferizer microphone_;  // microphone samples waiting for their reference
  std::unique_ptr<SpeexEchoState, EchoStateDeleter> echo_;
  std::unique_ptr<SpeexPreprocessState, PreprocessDeleter> residual_;
  std::vector<spx_int16_t> microphoneFrame_;
  std::vector<spx_int16_t> referenceFrame_;
  int frame_ = kFramesizeAt8k;
  bool absent_ = true;  // no far end plays: cancel against silence until one does
  bool waiting_ = false;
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
