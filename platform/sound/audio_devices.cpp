#include "platform/sound/audio_devices.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <pa_linux_alsa.h>
#include <portaudio.h>

#include <mutex>

namespace platform {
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

}  // namespace

AudioLibrary::AudioLibrary() : initialised_((QuietAudioLibraries(), Pa_Initialize() == paNoError)) {}

AudioLibrary::~AudioLibrary() {
  if (initialised_) Pa_Terminate();
}

int AudioLibrary::DeviceCount() const {
  if (!initialised_) return 0;
  const PaDeviceIndex count = Pa_GetDeviceCount();
  return count > 0 ? count : 0;
}

std::optional<AudioDeviceInfo> AudioLibrary::Device(int index) const {
  if (!initialised_ || index < 0) return std::nullopt;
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

int AudioLibrary::DefaultInputDevice() const {
  return initialised_ ? Pa_GetDefaultInputDevice() : -1;
}

int AudioLibrary::DefaultOutputDevice() const {
  return initialised_ ? Pa_GetDefaultOutputDevice() : -1;
}

std::unique_ptr<AudioStream> AudioStream::OpenDuplex(const AudioLibrary& library, const AudioDeviceInfo& input,
                                                     const AudioDeviceInfo& output, double sampleRate) {
  if (!library.Initialised()) return nullptr;
  const PaStreamParameters in{input.index, 1, paInt16, input.lowInputLatency, nullptr};
  const PaStreamParameters out{output.index, 1, paInt16, output.lowOutputLatency, nullptr};
  PaStream* raw = nullptr;
  if (Pa_OpenStream(&raw, &in, &out, sampleRate, paFramesPerBufferUnspecified, paNoFlag, nullptr, nullptr) !=
      paNoError) {
    return nullptr;
  }
  std::unique_ptr<AudioStream> stream(new AudioStream());
  stream->stream_ = raw;
  int card = -1;
  if (PaAlsa_GetStreamInputCard(raw, &card) != paNoError) card = -1;
  stream->inputMixer_ = MixerNameOf(input.name, card);
  card = -1;
  if (PaAlsa_GetStreamOutputCard(raw, &card) != paNoError) card = -1;
  stream->outputMixer_ = MixerNameOf(output.name, card);
  return stream;
}

AudioStream::~AudioStream() {
  Stop();
  if (stream_) Pa_CloseStream(static_cast<PaStream*>(stream_));
}

bool AudioStream::Start() {
  if (!stream_) return false;
  started_ = Pa_StartStream(static_cast<PaStream*>(stream_)) == paNoError;
  return started_;
}

void AudioStream::Stop() {
  if (started_) Pa_StopStream(static_cast<PaStream*>(stream_));
  started_ = false;
}

}  // namespace platform
