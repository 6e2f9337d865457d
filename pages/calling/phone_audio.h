// The softphone page's sound devices and mixer: the audio library's device
// table, the sound card's mixer reached through a short stream on the
// default devices, and how a saved device number becomes the SIP engine's
// device.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pages/calling/sound_mixer.h"
#include "sip/engine.h"

namespace platform {
class AudioLibrary;
}

inline constexpr int kSoundDeviceInput = 1;
inline constexpr int kSoundDeviceOutput = 6;
inline constexpr int kSoundDeviceDefaultInput = 8;
inline constexpr int kSoundDeviceDefaultOutput = 0x30;

struct SoundDeviceEntry {
  std::string name;  // at most 255 bytes
  int flags = 0;
  int index = -1;
};

extern std::vector<SoundDeviceEntry> g_soundDevices;
extern int g_soundDeviceCount;
extern int g_defaultInputDevice;
extern int g_defaultOutputDevice;
// The page's mixer, none when it did not open; kept for the rest of the run.
extern std::unique_ptr<SoundMixer> g_primaryMixer;

// Rebuilds the device table and the two default indices; returns the count.
int BuildSoundDeviceTable(const platform::AudioLibrary& library);
// Opens g_primaryMixer through a short duplex stream on the default devices.
void OpenSoundMixers(const platform::AudioLibrary& library);

// The engine's device that stands for the audio library's device `name`
// (capture or playback side); empty for the engine's default device.
std::string EngineDeviceFor(const std::string& name, bool capture, const std::vector<sip::SoundDevice>& devices);
// The same for a saved device number ("*" or not a device: the default).
std::string EngineDeviceForSaved(const std::string& saved, bool capture, const std::vector<sip::SoundDevice>& devices);
// Hands the saved playback and capture numbers to the engine.
void ApplySavedSoundDevices(const std::string& savedPlayback, const std::string& savedCapture);
