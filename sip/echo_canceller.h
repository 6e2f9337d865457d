// The echo canceller of the engine's calls: Speex's, as a MediaStreamer
// filter of our own that the core's audio streams create in place of the one
// liblinphone brings (MSSpeexEC).
//
// The stock filter puts the far end's voice through the canceller's own
// pairing of loudspeaker and microphone: the speaker gets a frame of it only
// when a frame of the microphone comes in, gets silence when the microphone
// runs ahead, and whatever piles up while the microphone is late is later cut
// out of the voice (before the recording). A machine that stalls the media
// thread for a moment (a busy machine does) hands the microphone over in a
// burst, and the far end's voice loses samples or gets holes. Its noise
// suppressor also takes a steady voice for noise and lowers it by 15 dB.
//
// This one passes the far end's voice on untouched, at once; it only keeps a
// copy as the echo reference. Both streams are counted in samples, so a late
// microphone just waits for its reference and a stall of the machine moves
// nothing by itself. Where the echo is, it finds itself (echo_delay.h): a
// desktop's sound path puts 20 ms to well over 300 ms between the voice and
// its echo, and a stall of the sound card or the sound server moves it
// (playing on after a hole puts the echo later). The reference is taken from
// wherever the echo is found, so the echo always falls at the same place in
// the canceller's tail, and what it learnt of the room fits again as soon as
// the move is found. The preprocessor only takes out residual echo: no noise
// suppression, no gain control, no voice detection. Being the last filter
// before the sound card, it also gives the card a cushion of silence ahead of
// the far end's first sound, so that a stall of the machine does not leave
// the card dry.
#pragma once

struct _MSFactory;

namespace sip {

inline constexpr const char* kEchoCancellerName = "KivolaSpeexEC";

// Makes it the canceller of the calls a core's media factory (each core has
// its own) sets up from now on.
void UseOurEchoCanceller(_MSFactory* factory);

}  // namespace sip
