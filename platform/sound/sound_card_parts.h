// Inside the sound card's module only: its one sound card, whose members
// each library's part defines (portaudio_devices.cpp, alsa_mixer.cpp,
// handset_evdev.cpp).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/sound/sound_card_module.h"

namespace platform::sound_card {

class ModuleSoundCard final : public SoundCard {
 public:
  bool InitialiseAudio() override;
  void TerminateAudio() override;
  int DeviceCount() const override;
  std::optional<AudioDeviceInfo> Device(int index) const override;
  int DefaultInputDevice() const override;
  int DefaultOutputDevice() const override;
  std::unique_ptr<AudioStream> OpenDuplex(const AudioDeviceInfo& input, const AudioDeviceInfo& output,
                                          double sampleRate) override;
  std::unique_ptr<MixerDevice> OpenMixer(const std::string& controlName) override;
  std::unique_ptr<InputDevice> OpenHandsetDevice() override;
};

}  // namespace platform::sound_card
