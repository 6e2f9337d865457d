// The sound card module's ALSA part: a card's simple mixer.
#include <alsa/asoundlib.h>

#include "platform/sound/sound_card_parts.h"

namespace platform::sound_card {
namespace {

// Lets MixerHandle close the mixer; the elements belong to it, so their pointers are valid only
// while the handle lives.
struct MixerCloser {
  void operator()(snd_mixer_t* mixer) const { snd_mixer_close(mixer); }
};
using MixerHandle = std::unique_ptr<snd_mixer_t, MixerCloser>;

class AlsaMixer final : public MixerDevice {
 public:
  AlsaMixer(MixerHandle mixer, std::vector<snd_mixer_elem_t*> elements)
      : mixer_(std::move(mixer)), elements_(std::move(elements)) {}

  std::vector<MixerElementInfo> Elements() const override {
    std::vector<MixerElementInfo> infos;
    // One entry per kept element, in the same order, so a place in this list is the index the
    // other methods take.
    for (snd_mixer_elem_t* element : elements_) {
      MixerElementInfo info;
      info.name = snd_mixer_selem_get_name(element);
      info.playbackVolume = snd_mixer_selem_has_playback_volume(element) != 0;
      info.captureVolume = snd_mixer_selem_has_capture_volume(element) != 0;
      info.captureSwitch = snd_mixer_selem_has_capture_switch(element) != 0;
      info.captureEnum = snd_mixer_selem_is_enum_capture(element) != 0;
      if (info.captureEnum) {
        // A negative count runs no items; a name that cannot be read ends the list early, so
        // enumItems may be shorter than the count.
        const int count = snd_mixer_selem_get_enum_items(element);
        for (int item = 0; item < count; ++item) {
          // One byte is kept back from the length passed, so the name always ends in a zero.
          char name[64] = {};
          if (snd_mixer_selem_get_enum_item_name(element, static_cast<unsigned>(item), sizeof name - 1, name) < 0)
            break;
          info.enumItems.emplace_back(name);
        }
      }
      infos.push_back(std::move(info));
    }
    return infos;
  }

  std::optional<unsigned> Volume(int index, MixerDirection direction) const override {
    snd_mixer_elem_t* element = At(index);
    if (!element) return std::nullopt;
    // The sound server may have moved it since the last look.
    snd_mixer_handle_events(mixer_.get());
    long min = 0, max = 0, raw = 0;
    if (direction == MixerDirection::Playback) {
      // Only the front-left channel is read, and a missing volume or any ALSA error gives nullopt;
      // on a range of 0 to 100, raw 100 comes back as 65535.
      if (!snd_mixer_selem_has_playback_volume(element) ||
          snd_mixer_selem_get_playback_volume_range(element, &min, &max) < 0 ||
          snd_mixer_selem_get_playback_volume(element, SND_MIXER_SCHN_FRONT_LEFT, &raw) < 0) {
        return std::nullopt;
      }
    } else if (!snd_mixer_selem_has_capture_volume(element) ||
               snd_mixer_selem_get_capture_volume_range(element, &min, &max) < 0 ||
               snd_mixer_selem_get_capture_volume(element, SND_MIXER_SCHN_FRONT_LEFT, &raw) < 0) {
      return std::nullopt;
    }
    return FromElementRange(raw, min, max);
  }

  bool SetVolume(int index, MixerDirection direction, unsigned value) override {
    snd_mixer_elem_t* element = At(index);
    if (!element) return false;
    long min = 0, max = 0;
    if (direction == MixerDirection::Playback) {
      // The value is written to every channel, and only once the element's range is known.
      return snd_mixer_selem_has_playback_volume(element) &&
             snd_mixer_selem_get_playback_volume_range(element, &min, &max) == 0 &&
             snd_mixer_selem_set_playback_volume_all(element, ToElementRange(value, min, max)) == 0;
    }
    return snd_mixer_selem_has_capture_volume(element) &&
           snd_mixer_selem_get_capture_volume_range(element, &min, &max) == 0 &&
           snd_mixer_selem_set_capture_volume_all(element, ToElementRange(value, min, max)) == 0;
  }

  std::optional<bool> CaptureSwitch(int index) const override {
    snd_mixer_elem_t* element = At(index);
    int on = 0;
    // As in Volume, the front-left channel stands for the whole element.
    if (!element || !snd_mixer_selem_has_capture_switch(element) ||
        snd_mixer_selem_get_capture_switch(element, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0) {
      return std::nullopt;
    }
    return on != 0;
  }

  bool SetCaptureSwitch(int index, bool on) override {
    snd_mixer_elem_t* element = At(index);
    return element && snd_mixer_selem_has_capture_switch(element) &&
           snd_mixer_selem_set_capture_switch_all(element, on ? 1 : 0) == 0;
  }

  std::optional<int> EnumItem(int index) const override {
    snd_mixer_elem_t* element = At(index);
    unsigned item = 0;
    if (!element || !snd_mixer_selem_is_enum_capture(element) ||
        snd_mixer_selem_get_enum_item(element, SND_MIXER_SCHN_FRONT_LEFT, &item) < 0) {
      return std::nullopt;
    }
    return static_cast<int>(item);
  }

  bool SetEnumItem(int index, int item) override {
    snd_mixer_elem_t* element = At(index);
    if (!element || item < 0 || !snd_mixer_selem_is_enum_capture(element)) return false;
    bool ok = true;
    // Channel ids run from 0 through SND_MIXER_SCHN_LAST; channels the element does not capture on
    // are skipped.
    for (int channel = 0; channel <= SND_MIXER_SCHN_LAST; ++channel) {
      const auto which = static_cast<snd_mixer_selem_channel_id_t>(channel);
      if (!snd_mixer_selem_has_capture_channel(element, which)) continue;
      // The call comes before ok in the &&, so every capture channel is still set after one fails;
      // a single failure makes the result false.
      ok = snd_mixer_selem_set_enum_item(element, which, static_cast<unsigned>(item)) == 0 && ok;
    }
    return ok;
  }

 private:
  // Out-of-range indexes give nullptr, which every method taking an index turns into nullopt or
  // false.
  snd_mixer_elem_t* At(int index) const {
    return index >= 0 && index < static_cast<int>(elements_.size()) ? elements_[static_cast<std::size_t>(index)]
                                                                    : nullptr;
  }

  MixerHandle mixer_;
  std::vector<snd_mixer_elem_t*> elements_;  // owned by the mixer
};

// An ALSA error handler that drops every message.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

std::unique_ptr<MixerDevice> ModuleSoundCard::OpenMixer(const std::string& controlName) {
  // ALSA reports every missing optional card of its configuration on
  // standard error; the program has no use for that noise.
  snd_lib_error_set_handler(&QuietAlsa);
  snd_mixer_t* raw = nullptr;
  if (controlName.empty() || snd_mixer_open(&raw, 0) < 0) return nullptr;
  // Owned from here on, so each early return below closes the mixer.
  MixerHandle mixer(raw);
  // Attaches the control, registers the simple-element layer and loads the elements; any failure
  // gives nullptr.
  if (snd_mixer_attach(raw, controlName.c_str()) < 0 || snd_mixer_selem_register(raw, nullptr, nullptr) < 0 ||
      snd_mixer_load(raw) < 0) {
    return nullptr;
  }
  std::vector<snd_mixer_elem_t*> elements;
  for (snd_mixer_elem_t* element = snd_mixer_first_elem(raw); element; element = snd_mixer_elem_next(element)) {
    // Only active elements are kept, and their order here fixes the indexes callers use.
    if (snd_mixer_selem_is_active(element)) elements.push_back(element);
  }
  // A mixer without active elements is closed and reported as none.
  if (elements.empty()) return nullptr;
  return std::make_unique<AlsaMixer>(std::move(mixer), std::move(elements));
}

}  // namespace platform::sound_card
