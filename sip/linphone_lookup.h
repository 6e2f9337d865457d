// Calls liblinphone exports without marking them public. They are looked up
// at run time, never bound when the module loads: a liblinphone without one
// still runs the engine, less the one feature that needs it.
#pragma once

#include <linphone/core.h>
#include <mediastreamer2/mediastream.h>

namespace sip {

// Looks the calls up in the liblinphone this process runs, once; says once
// in the log what a missing one costs. The engine calls it as it starts, so
// the line comes at the start of the run whatever the user does.
void LookUpUnlistedCalls();

// The stream of a local conference's own participant, the one that plays
// the mix to the speaker; null when the conference has none or this
// liblinphone lacks the call.
AudioStream* ConferenceOwnStream(LinphoneConference* conference);

}  // namespace sip
