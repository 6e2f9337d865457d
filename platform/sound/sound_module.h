// The sound module's entry (kivola_sound_qt.so). The loader (sound.cpp) and
// the module (sound_qt.cpp) both see this one declaration, so a change on one
// side alone does not build.
#pragma once

#include "platform/sound/sound.h"

namespace platform {

inline constexpr const char* kSoundModule = "kivola_sound_qt.so";
inline constexpr const char* kSoundEntry = "kivola_create_sound_player";
// Changes whenever SoundPlayer does.
inline constexpr int kSoundInterfaceVersion = 1;

}  // namespace platform

// A new player, which the caller deletes while the application exists, for a
// caller built on `interfaceVersion`; nullptr for another version.
extern "C" __attribute__((visibility("default"))) platform::SoundPlayer* kivola_create_sound_player(
    int interfaceVersion);

namespace platform {

using SoundEntry = decltype(&kivola_create_sound_player);

}  // namespace platform
