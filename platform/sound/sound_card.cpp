/*
 * Loads the sound card module when it is first needed and forwards the audio library, duplex
 * stream and mixer calls to its SoundCard. When the module is absent, each call answers as if
 * there were no device.
 */
#include "platform/sound/sound_card.h"

#include "platform/core/program_module.h"
#include "platform/sound/sound_card_module.h"

namespace platform {
namespace {

ProgramModule& SoundCardModule() {
  static ProgramModule module(kSoundCardModule, kSoundCardEntry);
  return module;
}

}  // namespace

SoundCard* LoadedSoundCard() {
  // The initialiser runs once, and concurrent first callers wait for it; a null result is kept, so
  // a failed load is never retried.
  static SoundCard* const card = [] {
    const auto open = reinterpret_cast<SoundCardEntry>(SoundCardModule().Entry());
    SoundCard* const opened = open ? open(kSoundCardInterfaceVersion) : nullptr;
    if (open && !opened) SoundCardModule().Refuse();
    return opened;
  }();
  return card;
}

void LoadSoundCardInBackground() {
  SoundCardModule().LoadInBackground([] {});
}

// card_ is declared before initialised_, so it is set before InitialiseAudio runs; with no card
// nothing is initialised.
AudioLibrary::AudioLibrary() : card_(LoadedSoundCard()), initialised_(card_ && card_->InitialiseAudio()) {}

AudioLibrary::~AudioLibrary() {
  // Terminates only after an Initialise that worked, keeping PortAudio's one-to-one pairing.
  if (initialised_) card_->TerminateAudio();
}

int AudioLibrary::DeviceCount() const { return initialised_ ? card_->DeviceCount() : 0; }

std::optional<AudioDeviceInfo> AudioLibrary::Device(int index) const {
  if (!initialised_) return std::nullopt;
  return card_->Device(index);
}

int AudioLibrary::DefaultInputDevice() const { return initialised_ ? card_->DefaultInputDevice() : -1; }

int AudioLibrary::DefaultOutputDevice() const { return initialised_ ? card_->DefaultOutputDevice() : -1; }

std::unique_ptr<AudioStream> AudioStream::OpenDuplex(const AudioLibrary& library, const AudioDeviceInfo& input,
                                                     const AudioDeviceInfo& output, double sampleRate) {
  // An uninitialised library may have no card, so no stream is opened through it.
  if (!library.Initialised()) return nullptr;
  return library.card_->OpenDuplex(input, output, sampleRate);
}

std::unique_ptr<MixerDevice> OpenAlsaMixer(const std::string& controlName) {
  SoundCard* const card = LoadedSoundCard();
  return card ? card->OpenMixer(controlName) : nullptr;
}

}  // namespace platform
