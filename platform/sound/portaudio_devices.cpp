// The sound card module's PortAudio part: the library, its devices and the
// short duplex stream that leads to the card's ALSA mixer.
#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <pa_linux_alsa.h>
#include <portaudio.h>

#include <mutex>

#include "platform/sound/sound_card_parts.h"

namespace platform::sound_card {
namespace {

// A control device that exists under this name.
bool HasControl(const std::string& name) {
  snd_ctl_t* control = nullptr;
  if (name.empty() || snd_ctl_open(&control, name.c_str(), SND_CTL_NONBLOCK) < 0) return false;
  snd_ctl_close(control);
  return true;
}

std::string MixerNameOf(const std::string& deviceName, int card) {
  if (HasControl(deviceName)) return deviceName;
  const std::string cardControl = "hw:" + std::to_string(card);
  return card >= 0 && HasControl(cardControl) ? cardControl : std::string();
}

// ALSA and JACK print what they meet while PortAudio looks for devices
// ("Unknown PCM cards.pcm.rear", "jack server is not running or cannot be
// started") straight to standard error: probes of devices and servers that
// may not exist, nothing a user could act on. What fails for real comes back
// to the program as an error code. Process-wide, like their printing.
void DropAlsaLine(const char*, int, const char*, int, const char*, ...) {}

void QuietAudioLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    snd_lib_error_set_handler(DropAlsaLine);
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
  });
}

class PortAudioStream final : public AudioStream {
 public:
  PortAudioStream(PaStream* stream, std::string inputMixer, std::string outputMixer)
      : stream_(stream), inputMixer_(std::move(inputMixer)), outputMixer_(std::move(outputMixer)) {}

  ~PortAudioStream() override {
    Stop();
    Pa_CloseStream(stream_);
  }

  bool Start() override {
    started_ = Pa_StartStream(stream_) == paNoError;
    return started_;
  }

  void Stop() override {
    if (started_) Pa_StopStream(stream_);
    started_ = false;
  }

  std::string InputMixerName() const override { return inputMixer_; }
  std::string OutputMixerName() const override { return outputMixer_; }

 private:
  PaStream* const stream_;
  bool started_ = false;
  const std::string inputMixer_;
  const std::string outputMixer_;
};

}  // namespace

bool ModuleSoundCard::InitialiseAudio() {
  QuietAudioLibraries();
  return Pa_Initialize() == paNoError;
}

void ModuleSoundCard::TerminateAudio() { Pa_Terminate(); }

int ModuleSoundCard::DeviceCount() const {
  const PaDeviceIndex count = Pa_GetDeviceCount();
  return count > 0 ? count : 0;
}

std::optional<AudioDeviceInfo> ModuleSoundCard::Device(int index) const {
  if (index < 0) return std::nullopt;
  const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
  if (!info) return std::nullopt;
  AudioDeviceInfo device;
  device.index = index;
  device.name = info->name ? info->name : "";
  device.inputChannels = info->maxInputChannels;
  device.outputChannels = info->maxOutputChannels;
  device.lowInputLatency = info->defaultLowInputLatency;
  device.lowOutputLatency = info->defaultLowOutputLatency;
  return device;
}

int ModuleSoundCard::DefaultInputDevice() const { return Pa_GetDefaultInputDevice(); }

int ModuleSoundCard::DefaultOutputDevice() const { return Pa_GetDefaultOutputDevice(); }

std::unique_ptr<AudioStream> ModuleSoundCard::OpenDuplex(const AudioDeviceInfo& input, const AudioDeviceInfo& output,
                                                         double sampleRate) {
  const PaStreamParameters in{input.index, 1, paInt16, input.lowInputLatency, nullptr};
  const PaStreamParameters out{output.index, 1, paInt16, output.lowOutputLatency, nullptr};
  PaStream* stream = nullptr;
  if (Pa_OpenStream(&stream, &in, &out, sampleRate, paFramesPerBufferUnspecified, paNoFlag, nullptr, nullptr) !=
      paNoError) {
    return nullptr;
  }
  int inputCard = -1;
  if (PaAlsa_GetStreamInputCard(stream, &inputCard) != paNoError) inputCard = -1;
  int outputCard = -1;
  if (PaAlsa_GetStreamOutputCard(stream, &outputCard) != paNoError) outputCard = -1;
  return std::make_unique<PortAudioStream>(stream, MixerNameOf(input.name, inputCard),
                                           MixerNameOf(output.name, outputCard));
}

}  // namespace platform::sound_card
