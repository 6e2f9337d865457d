/*
 * Builds a SoundMixer from one or two ALSA mixer devices and answers the page's volume and source
 * calls from it. At opening it scans the elements once. On the capture side it takes an enumerated
 * source selector, else a set of capture switches, else the recording volume alone, and names one
 * source "microphone". On the playback side it picks a master element and a PCM element. Later
 * getters and setters use only the element indices stored then, without looking them up again.
 * Setters return 0 on success and 1 otherwise, and volumes pass through SoundMixer_Units.
 */
#include "pages/calling/sound_mixer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/sound/audio_devices.h"

using platform::MixerDevice;
using platform::MixerDirection;
using platform::MixerElementInfo;

namespace {

// Top of the raw 16-bit range: a setter given this or more writes exactly 65535, and turning mic
// boost on writes this value.
constexpr unsigned kFullScale = 65535;
constexpr const char* kMicrophone = "microphone";

std::string Lower(std::string text) {
  // Each character goes through unsigned char so that bytes above 127 in device names are valid
  // input for tolower.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// Case-blind equality, used for every element and source name comparison in this file.
bool SameName(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// ALSA tells no line kinds: a microphone line is one whose name says so.
bool IsMicrophoneLine(const std::string& name) { return Lower(name).find("mic") != std::string::npos; }

int FindElement(const std::vector<MixerElementInfo>& elements, const std::string& name, MixerDirection direction) {
  // Only elements with a volume on the requested side count, so an element named "Capture" that
  // has no capture volume is not found; the first match wins, and -1 means none.
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const bool hasVolume =
        direction == MixerDirection::Playback ? elements[i].playbackVolume : elements[i].captureVolume;
    if (hasVolume && SameName(elements[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

// The recording destination's own volume: "Capture", else the first element
// with a capture volume.
int CaptureVolumeElement(const std::vector<MixerElementInfo>& elements) {
  const int capture = FindElement(elements, "Capture", MixerDirection::Capture);
  if (capture >= 0) return capture;
  // The fallback takes the first element with any capture volume, whatever its name.
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (elements[i].captureVolume) return static_cast<int>(i);
  }
  return -1;
}

void AddSource(SoundMixer& mixer, const std::string& name, int lineId, int volumeControlId) {
  // Sources beyond kMaxMixerSources are dropped without notice: a selector with 40 items yields 32
  // sources, and items 33 to 40 cannot be chosen.
  if (mixer.sourceCount >= kMaxMixerSources) return;
  mixer.sources[static_cast<std::size_t>(mixer.sourceCount++)] = SoundMixerSource{name, lineId, volumeControlId};
}

// The microphone can always be found under the name "microphone": a source
// named so keeps it, else one whose name begins with it, else the first
// microphone line, takes it.
void NameTheMicrophone(SoundMixer& mixer) {
  int prefixed = -1;
  int firstMicrophone = -1;
  for (int i = 0; i < mixer.sourceCount; ++i) {
    const std::string& name = mixer.sources[static_cast<std::size_t>(i)].name;
    if (!IsMicrophoneLine(name)) continue;
    if (SameName(name, kMicrophone)) return;
    // substr(0, 10) takes the length of "microphone", so "Microphone 2" counts as prefixed and
    // "Mic" does not.
    if (prefixed < 0 && SameName(name.substr(0, 10), kMicrophone)) {
      prefixed = i;
    } else if (firstMicrophone < 0) {
      firstMicrophone = i;
    }
  }
  // Example: with sources "Mic", "Microphone 2" and "Line", "Mic" is the first microphone line,
  // but "Microphone 2" has the prefix, so "Microphone 2" is renamed "microphone".
  const int chosen = prefixed >= 0 ? prefixed : firstMicrophone;
  if (chosen >= 0) mixer.sources[static_cast<std::size_t>(chosen)].name = kMicrophone;
}

void FindInputSide(SoundMixer& mixer) {
  // Elements are read once here; the lineId and volumeControlId of every source are indices into
  // this list.
  const std::vector<MixerElementInfo> elements = mixer.inputMixer->Elements();
  const int destinationVolume = CaptureVolumeElement(elements);
  // A selector of sources ("Input Source", "Capture Source").
  for (std::size_t i = 0; i < elements.size(); ++i) {
    // The first element with an enumerated capture choice becomes the selector, and its items
    // become the sources in item order, so a source's position equals the item number SetEnumItem
    // takes.
    if (!elements[i].captureEnum) continue;
    mixer.selectorKind = MixerSelectorKind::Enum;
    mixer.selectorControlId = static_cast<int>(i);
    for (const std::string& item : elements[i].enumItems) {
      // An item uses its own volume when an element of the same name has a capture volume;
      // otherwise it shares the destination volume, which may be -1.
      const int own = FindElement(elements, item, MixerDirection::Capture);
      AddSource(mixer, item, static_cast<int>(i), own >= 0 ? own : destinationVolume);
    }
    NameTheMicrophone(mixer);
    return;
  }
  // Lines that are each switched on for recording.
  std::vector<int> switched;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (elements[i].captureSwitch) switched.push_back(static_cast<int>(i));
  }
  // A single switch is not treated as a selector; that case falls through to the single-source
  // case below.
  if (switched.size() >= 2) {
    mixer.selectorKind = MixerSelectorKind::Switches;
    for (const int line : switched) {
      const MixerElementInfo& element = elements[static_cast<std::size_t>(line)];
      // lineId is the switch element itself; the volume is the element's own when it has a capture
      // volume, else the destination's.
      AddSource(mixer, element.name, line, element.captureVolume ? line : destinationVolume);
    }
    NameTheMicrophone(mixer);
    return;
  }
  // No selector: the recording destination itself is the one source.
  if (destinationVolume >= 0) {
    // A card with no capture volume at all ends with zero sources and selector kind None.
    AddSource(mixer, elements[static_cast<std::size_t>(destinationVolume)].name, destinationVolume, destinationVolume);
  }
}

void FindOutputSide(SoundMixer& mixer) {
  const std::vector<MixerElementInfo> elements = mixer.outputMixer->Elements();
  // The names are tried in this order, so "Master" wins over "Speaker"; each failed try leaves -1,
  // which the fallback below catches.
  for (const char* destination : {"Master", "Speaker", "Headphone"}) {
    mixer.masterControlId = FindElement(elements, destination, MixerDirection::Playback);
    if (mixer.masterControlId >= 0) break;
  }
  if (mixer.masterControlId < 0) {
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (elements[i].playbackVolume) {
        mixer.masterControlId = static_cast<int>(i);
        break;
      }
    }
  }
  // Stays -1 when the card has no PCM playback volume, which SoundMixer_HasWaveVolume reports as
  // false.
  mixer.waveControlId = FindElement(elements, "PCM", MixerDirection::Playback);
}

float ReadVolume(const MixerDevice* device, int element, MixerDirection direction) {
  if (!device || element < 0) return 0.0f;
  // An unreadable control reads as 0, the same as a silent one.
  return static_cast<float>(device->Volume(element, direction).value_or(0));
}

int WriteVolume(MixerDevice* device, int element, MixerDirection direction, float value) {
  if (!device || element < 0) return 1;
  // A control that cannot be read is not written either.
  if (!device->Volume(element, direction)) return 1;
  // SoundMixer_Units clamps and truncates: 300.7 writes 300, and -5 writes 0.
  return device->SetVolume(element, direction, SoundMixer_Units(value)) ? 0 : 1;
}

int CurrentSourceVolumeElement(const SoundMixer* mixer) {
  if (!mixer || mixer->sourceCount <= 0) return -1;
  // The current source is read from the card on every call; its volumeControlId may be -1, in
  // which case the read gives 0 and the write returns 1.
  return mixer->sources[static_cast<std::size_t>(SoundMixer_GetCurrentInputSource(mixer))].volumeControlId;
}

int MicBoostElement(const SoundMixer* mixer, MixerDirection* direction) {
  // The element list is fetched again on each call rather than kept from opening. The first
  // element whose upper-cased name contains both "MIC" and "BOOST" and that has some volume is
  // used, and its capture volume is preferred over its playback volume for the direction.
  if (!mixer || !mixer->inputMixer) return -1;
  const std::vector<MixerElementInfo> elements = mixer->inputMixer->Elements();
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const std::string name = Upper(elements[i].name);
    if (name.find("MIC") == std::string::npos || name.find("BOOST") == std::string::npos) continue;
    if (!elements[i].playbackVolume && !elements[i].captureVolume) continue;
    *direction = elements[i].captureVolume ? MixerDirection::Capture : MixerDirection::Playback;
    return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

unsigned SoundMixer_Units(float value) {
  if (!(value > 0.0f)) return 0;  // negative, zero and not-a-number
  if (value >= static_cast<float>(kFullScale)) return kFullScale;
  // Truncates toward zero: 0.9 writes 0 and 65534.9 writes 65534.
  return static_cast<unsigned>(value);
}

std::unique_ptr<SoundMixer> SoundMixer_FromDevices(std::unique_ptr<MixerDevice> input,
                                                   std::unique_ptr<MixerDevice> output) {
  // With only one device, only that side is searched; the other side's ids stay -1, so its calls
  // read 0 or return 1.
  if (!input && !output) return nullptr;
  auto mixer = std::make_unique<SoundMixer>();
  mixer->inputMixer = std::move(input);
  mixer->outputMixer = std::move(output);
  if (mixer->inputMixer) FindInputSide(*mixer);
  if (mixer->outputMixer) FindOutputSide(*mixer);
  return mixer;
}

// Each side is opened separately from the mixer name the stream reports; a side that does not open
// is left empty.
std::unique_ptr<SoundMixer> SoundMixer_Open(const platform::AudioStream& stream, int /*mixerIndex*/) {
  std::unique_ptr<MixerDevice> input = platform::OpenAlsaMixer(stream.InputMixerName());
  std::unique_ptr<MixerDevice> output = platform::OpenAlsaMixer(stream.OutputMixerName());
  return SoundMixer_FromDevices(std::move(input), std::move(output));
}

void SoundMixer_Close(std::unique_ptr<SoundMixer> mixer) { mixer.reset(); }

int SoundMixer_GetCount() { return 1; }
std::string SoundMixer_GetName(int /*index*/) { return "Mixer"; }

int SoundMixer_GetInputSourceCount(const SoundMixer* mixer) { return mixer ? mixer->sourceCount : 0; }

std::string SoundMixer_GetInputSourceName(const SoundMixer* mixer, int index) {
  if (!mixer || index < 0 || index >= mixer->sourceCount) return {};
  return mixer->sources[static_cast<std::size_t>(index)].name;
}

int SoundMixer_GetCurrentInputSource(const SoundMixer* mixer) {
  if (!mixer || !mixer->inputMixer) return 0;
  if (mixer->selectorKind == MixerSelectorKind::Enum) {
    // An unreadable selector, or an item beyond the stored sources, reads as source 0.
    const int item = mixer->inputMixer->EnumItem(mixer->selectorControlId).value_or(0);
    return item >= 0 && item < mixer->sourceCount ? item : 0;
  }
  if (mixer->selectorKind == MixerSelectorKind::Switches) {
    for (int i = 0; i < mixer->sourceCount; ++i) {
      // With switches, the first source whose switch is on counts as current, even when several
      // are on; with none on, the result is 0.
      if (mixer->inputMixer->CaptureSwitch(mixer->sources[static_cast<std::size_t>(i)].lineId).value_or(false)) return i;
    }
  }
  return 0;
}

int SoundMixer_SetCurrentInputSource(SoundMixer* mixer, int index) {
  if (!mixer || !mixer->inputMixer || index < 0 || index >= mixer->sourceCount) return 1;
  if (mixer->selectorKind == MixerSelectorKind::Enum) {
    // Index and item number agree because the sources were added in the selector's item order.
    return mixer->inputMixer->SetEnumItem(mixer->selectorControlId, index) ? 0 : 1;
  }
  if (mixer->selectorKind == MixerSelectorKind::Switches) {
    bool ok = true;
    for (int i = 0; i < mixer->sourceCount; ++i) {
      // Every switch is written, the chosen one on and the rest off. A failed write is remembered
      // but does not stop the others, so a partial change returns 1.
      ok = mixer->inputMixer->SetCaptureSwitch(mixer->sources[static_cast<std::size_t>(i)].lineId, i == index) && ok;
    }
    return ok ? 0 : 1;
  }
  // With selector kind None, even the single source cannot be set, so the result is 1.
  return 1;
}

int SoundMixer_SelectInputSourceByName(SoundMixer* mixer, const std::string& name) {
  if (!mixer || name.empty()) return 1;
  for (int i = 0; i < mixer->sourceCount; ++i) {
    if (!SameName(mixer->sources[static_cast<std::size_t>(i)].name, name)) continue;
    SoundMixer_SetCurrentInputSource(mixer, i);
    // Success is judged by reading the source back, not by the setter's result; only the first
    // name match is tried.
    return SoundMixer_GetCurrentInputSource(mixer) == i ? 0 : 1;
  }
  return 1;
}

int SoundMixer_SetInputVolume(SoundMixer* mixer, float value) {
  if (!mixer) return 1;
  return WriteVolume(mixer->inputMixer.get(), CurrentSourceVolumeElement(mixer), MixerDirection::Capture, value);
}

float SoundMixer_GetInputVolume(const SoundMixer* mixer) {
  if (!mixer) return 0.0f;
  return ReadVolume(mixer->inputMixer.get(), CurrentSourceVolumeElement(mixer), MixerDirection::Capture);
}

int SoundMixer_SetMasterVolume(SoundMixer* mixer, float value) {
  if (!mixer) return 1;
  return WriteVolume(mixer->outputMixer.get(), mixer->masterControlId, MixerDirection::Playback, value);
}

float SoundMixer_GetMasterVolume(const SoundMixer* mixer) {
  if (!mixer) return 0.0f;
  return ReadVolume(mixer->outputMixer.get(), mixer->masterControlId, MixerDirection::Playback);
}

bool SoundMixer_HasWaveVolume(const SoundMixer* mixer) { return mixer && mixer->waveControlId != -1; }

int SoundMixer_SetWaveVolume(SoundMixer* mixer, float value) {
  if (!mixer) return 1;
  return WriteVolume(mixer->outputMixer.get(), mixer->waveControlId, MixerDirection::Playback, value);
}

float SoundMixer_GetWaveVolume(const SoundMixer* mixer) {
  if (!mixer) return 0.0f;
  return ReadVolume(mixer->outputMixer.get(), mixer->waveControlId, MixerDirection::Playback);
}

int SoundMixer_GetOutputVolumeCount(const SoundMixer* /*mixer*/) { return 2; }

std::string SoundMixer_GetOutputVolumeName(const SoundMixer* /*mixer*/, int index) {
  return index == 1 ? "Wave Out" : "Master Volume";
}

float SoundMixer_GetOutputVolume(const SoundMixer* mixer, int index) {
  return index == 1 ? SoundMixer_GetWaveVolume(mixer) : SoundMixer_GetMasterVolume(mixer);
}

int SoundMixer_SetOutputVolume(SoundMixer* mixer, int index, float value) {
  return index == 1 ? SoundMixer_SetWaveVolume(mixer, value) : SoundMixer_SetMasterVolume(mixer, value);
}

int SoundMixer_SetMicBoost(SoundMixer* mixer, bool on) {
  MixerDirection direction = MixerDirection::Capture;
  const int element = MicBoostElement(mixer, &direction);
  if (element < 0) return 1;
  // The boost is written as a volume: full scale for on and 0 for off, so a control with several
  // steps goes to its top or its bottom.
  return WriteVolume(mixer->inputMixer.get(), element, direction, on ? static_cast<float>(kFullScale) : 0.0f);
}

int SoundMixer_GetMicBoost(const SoundMixer* mixer) {
  MixerDirection direction = MixerDirection::Capture;
  const int element = MicBoostElement(mixer, &direction);
  if (element < 0) return -1;
  const std::optional<unsigned> value = mixer->inputMixer->Volume(element, direction);
  if (!value) return -1;
  // Any non-zero level counts as on.
  return *value > 0 ? 1 : 0;
}
