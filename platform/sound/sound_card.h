// The program's side of the sound card's module (sound_card_module.h): the
// audio library, the mixers and the handset reach PortAudio, ALSA and
// libevdev only through it, so none of them is loaded at start.
#pragma once

namespace platform {

class SoundCard;

// The module's sound card, loading the module first if no load ran yet and
// waiting for one under way; nullptr when it cannot be loaded (said once on
// standard error).
SoundCard* LoadedSoundCard();
// Loads it on a thread of its own, so that the first use finds it in.
void LoadSoundCardInBackground();

}  // namespace platform
