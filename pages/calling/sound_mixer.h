// The sound card's mixer as the softphone page uses it: the card's recording
// sources with their volumes, the selector among them, the master output
// volume and the wave (PCM) volume, reached from an open audio stream.
// Volumes are raw 16-bit mixer units (0 to 65535), the slider positions.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/sound/alsa_mixer.h"

namespace platform {
class AudioStream;
}

inline constexpr int kMaxMixerSources = 32;

struct SoundMixerSource {
  std::string name;
  int lineId = -1;           // the element that is switched or selected as this source
  int volumeControlId = -1;  // the element whose capture volume it has, -1 for none
};

enum class MixerSelectorKind { None, Enum, Switches };

struct SoundMixer {
  std::unique_ptr<platform::MixerDevice> inputMixer;
  std::unique_ptr<platform::MixerDevice> outputMixer;
  int sourceCount = 0;
  std::array<SoundMixerSource, kMaxMixerSources> sources{};
  // The enumerated selector's element, or -1; with Switches each source's
  // own capture switch selects it.
  int selectorControlId = -1;
  MixerSelectorKind selectorKind = MixerSelectorKind::None;
  int masterControlId = -1;  // element with the master playback volume
  int waveControlId = -1;    // element with the PCM playback volume
};

// Opens the mixers of the card the stream uses; none when neither opens.
// The index is ignored: there is one mixer.
std::unique_ptr<SoundMixer> SoundMixer_Open(const platform::AudioStream& stream, int mixerIndex);
// The same from mixers already open (tests give their own cards).
std::unique_ptr<SoundMixer> SoundMixer_FromDevices(std::unique_ptr<platform::MixerDevice> input,
                                                   std::unique_ptr<platform::MixerDevice> output);
void SoundMixer_Close(std::unique_ptr<SoundMixer> mixer);

int SoundMixer_GetCount();
std::string SoundMixer_GetName(int index);

int SoundMixer_GetInputSourceCount(const SoundMixer* mixer);
std::string SoundMixer_GetInputSourceName(const SoundMixer* mixer, int index);
int SoundMixer_GetCurrentInputSource(const SoundMixer* mixer);
int SoundMixer_SetCurrentInputSource(SoundMixer* mixer, int index);
// 0 when the source named so (ignoring case) is now current, else 1.
int SoundMixer_SelectInputSourceByName(SoundMixer* mixer, const std::string& name);

// Setters take any value and write its integer part clamped to 0..65535;
// they return 0 on success. Getters read 0 when nothing can be read.
int SoundMixer_SetInputVolume(SoundMixer* mixer, float value);
float SoundMixer_GetInputVolume(const SoundMixer* mixer);
int SoundMixer_SetMasterVolume(SoundMixer* mixer, float value);
float SoundMixer_GetMasterVolume(const SoundMixer* mixer);
bool SoundMixer_HasWaveVolume(const SoundMixer* mixer);
int SoundMixer_SetWaveVolume(SoundMixer* mixer, float value);
float SoundMixer_GetWaveVolume(const SoundMixer* mixer);

// Two output volumes: 1 the wave volume, any other index the master.
int SoundMixer_GetOutputVolumeCount(const SoundMixer* mixer);
std::string SoundMixer_GetOutputVolumeName(const SoundMixer* mixer, int index);
float SoundMixer_GetOutputVolume(const SoundMixer* mixer, int index);
int SoundMixer_SetOutputVolume(SoundMixer* mixer, int index, float value);

// The microphone boost switch ("Mic Boost"): 0 on success, 1 when the card
// has none; its state, or -1 when it cannot be read.
int SoundMixer_SetMicBoost(SoundMixer* mixer, bool on);
int SoundMixer_GetMicBoost(const SoundMixer* mixer);

// The value a setter writes.
unsigned SoundMixer_Units(float value);
