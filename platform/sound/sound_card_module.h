// The sound card's module (kivola_sound_card.so): PortAudio's devices and
// streams, ALSA's mixer and the handset's input devices (libevdev). These
// libraries, with JACK and Berkeley DB that PortAudio brings, serve only the
// main window's audio controls, the settings dialog and the handset, so the
// program loads them after its login window is on the screen. The loader
// (sound_card.cpp) and the module (sound_card_module.cpp) both see this one
// declaration, so a change on one side alone does not build.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/sound/alsa_mixer.h"
#include "platform/sound/audio_devices.h"

struct input_event;

namespace platform {

inline constexpr const char* kSoundCardModule = "kivola_sound_card.so";
inline constexpr const char* kSoundCardEntry = "kivola_sound_card";
// Changes whenever SoundCard, InputDevice, AudioStream or MixerDevice does.
inline constexpr int kSoundCardInterfaceVersion = 1;

// An input device under /dev/input, open for reading.
class InputDevice {
 public:
  enum class Read { Event, Empty, Gone };

  virtual ~InputDevice() = default;
  virtual int Descriptor() const = 0;
  virtual std::string Name() const = 0;
  // The next event: Empty when none waits now, Gone when the device went away.
  virtual Read Next(input_event& event) = 0;
};

// What the module does; one object for the whole run, owned by the module.
class SoundCard {
 public:
  // PortAudio: every Initialise that worked is matched by one Terminate.
  virtual bool InitialiseAudio() = 0;
  virtual void TerminateAudio() = 0;
  virtual int DeviceCount() const = 0;
  // None when the library has no information for the index.
  virtual std::optional<AudioDeviceInfo> Device(int index) const = 0;
  virtual int DefaultInputDevice() const = 0;  // -1 for none
  virtual int DefaultOutputDevice() const = 0;
  virtual std::unique_ptr<AudioStream> OpenDuplex(const AudioDeviceInfo& input, const AudioDeviceInfo& output,
                                                  double sampleRate) = 0;
  // ALSA's mixer of a control device; nullptr when there is none.
  virtual std::unique_ptr<MixerDevice> OpenMixer(const std::string& controlName) = 0;
  // The first input device with a telephone's keys; nullptr when none.
  virtual std::unique_ptr<InputDevice> OpenHandsetDevice() = 0;

 protected:
  ~SoundCard() = default;
};

}  // namespace platform

// The module's sound card for a caller built on `interfaceVersion`; nullptr
// for another version.
extern "C" __attribute__((visibility("default"))) platform::SoundCard* kivola_sound_card(int interfaceVersion);

namespace platform {

using SoundCardEntry = decltype(&kivola_sound_card);

}  // namespace platform
