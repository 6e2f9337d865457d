// A sound card's mixer described as a table, for tests: its elements, their
// volumes and switches; every volume write is kept.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sound/alsa_mixer.h"

class TableCard : public platform::MixerDevice {
 public:
  using MixerDirection = platform::MixerDirection;
  using MixerElementInfo = platform::MixerElementInfo;

  // A playback element: Has reports a volume for it only in the playback direction.
  static MixerElementInfo Playback(const std::string& name) { return {name, true, false, false, false, {}}; }
  // A capture element, with a capture switch if asked: Has reports a volume for it only in the
  // capture direction.
  static MixerElementInfo Capture(const std::string& name, bool withSwitch = false) {
    return {name, false, true, withSwitch, false, {}};
  }
  // The selector is always named "Input Source" and has a volume in neither direction.
  static MixerElementInfo Selector(std::vector<std::string> items) {
    return {"Input Source", false, false, false, true, std::move(items)};
  }

  explicit TableCard(std::vector<MixerElementInfo> elements) : elements_(std::move(elements)) {}

  std::vector<MixerElementInfo> Elements() const override { return elements_; }
  // An element out of range or without a volume in that direction reads as nullopt; one never
  // written reads 0.
  std::optional<unsigned> Volume(int element, MixerDirection direction) const override {
    if (!Has(element, direction)) return std::nullopt;
    const auto it = volumes.find({element, direction});
    return it == volumes.end() ? 0u : it->second;
  }
  // The call is logged before the check, so a refused write is in writes too; the log keeps no
  // direction.
  bool SetVolume(int element, MixerDirection direction, unsigned value) override {
    writes.push_back({element, value});
    if (!Has(element, direction)) return false;
    volumes[{element, direction}] = value;
    return true;
  }
  // Any index has a switch, whether the element has one or not, and an unset switch reads false.
  std::optional<bool> CaptureSwitch(int element) const override {
    const auto it = switches.find(element);
    return it == switches.end() ? false : it->second;
  }
  bool SetCaptureSwitch(int element, bool on) override {
    switches[element] = on;
    return true;
  }
  // One item is shared by all elements, whatever the index.
  std::optional<int> EnumItem(int) const override { return item; }
  bool SetEnumItem(int, int value) override {
    item = value;
    return true;
  }

  // Public so that a test can preset volumes and read them back, keyed by element index and
  // direction.
  std::map<std::pair<int, MixerDirection>, unsigned> volumes;
  std::map<int, bool> switches;
  int item = 0;
  // Each SetVolume call in order, as element index and value.
  std::vector<std::pair<int, unsigned>> writes;

 private:
  bool Has(int element, MixerDirection direction) const {
    if (element < 0 || element >= static_cast<int>(elements_.size())) return false;
    const MixerElementInfo& info = elements_[static_cast<std::size_t>(element)];
    return direction == MixerDirection::Playback ? info.playbackVolume : info.captureVolume;
  }
  std::vector<MixerElementInfo> elements_;
};
