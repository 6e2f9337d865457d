// A sound card's mixer as ALSA's simple-mixer interface shows it: named
// elements with playback or capture volumes, capture switches and
// enumerated source selectors. Volumes are 16-bit units (0 to 65535): each
// element's own range is spread over them, so a full slider is full volume on
// every card.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class MixerDirection { Playback, Capture };

struct MixerElementInfo {
  std::string name;
  bool playbackVolume = false;
  bool captureVolume = false;
  bool captureSwitch = false;  // can be switched on as a recording source
  bool captureEnum = false;    // chooses the recording source among its items
  std::vector<std::string> enumItems;
};

class MixerDevice {
 public:
  virtual ~MixerDevice() = default;
  // The elements in the card's order; an element's index is its place here.
  virtual std::vector<MixerElementInfo> Elements() const = 0;
  virtual std::optional<unsigned> Volume(int element, MixerDirection direction) const = 0;
  // The same value on every channel; false when the element has no such volume.
  virtual bool SetVolume(int element, MixerDirection direction, unsigned value) = 0;
  virtual std::optional<bool> CaptureSwitch(int element) const = 0;
  virtual bool SetCaptureSwitch(int element, bool on) = 0;
  virtual std::optional<int> EnumItem(int element) const = 0;
  virtual bool SetEnumItem(int element, int item) = 0;
};

// Opens the mixer of an ALSA control device ("default", "hw:0", "pulse")
// through the sound card's module (sound_card_module.h); nullptr when there
// is none, it has no elements or the module cannot be loaded.
std::unique_ptr<MixerDevice> OpenAlsaMixer(const std::string& controlName);

// Spreads a 16-bit value over an element's range and back, rounding.
long ToElementRange(unsigned value, long min, long max);
unsigned FromElementRange(long raw, long min, long max);

}  // namespace platform
