// The audio library's devices (PortAudio, every host interface) and the short
// duplex stream through which the program finds the sound card's mixer. The
// library lives in the sound card's module (sound_card_module.h): the first
// AudioLibrary loads it, or waits for the load begun after the first frame.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace platform {

class SoundCard;

struct AudioDeviceInfo {
  int index = -1;
  std::string name;
  int inputChannels = 0;
  int outputChannels = 0;
  double lowInputLatency = 0;
  double lowOutputLatency = 0;
};

// The library, initialised for the object's life (terminated at its end);
// never initialised without the module.
class AudioLibrary {
 public:
  AudioLibrary();
  ~AudioLibrary();
  AudioLibrary(const AudioLibrary&) = delete;
  AudioLibrary& operator=(const AudioLibrary&) = delete;

  bool Initialised() const { return initialised_; }
  int DeviceCount() const;
  // None when the library has no information for the index.
  std::optional<AudioDeviceInfo> Device(int index) const;
  int DefaultInputDevice() const;  // -1 for none
  int DefaultOutputDevice() const;

 private:
  friend class AudioStream;
  SoundCard* card_ = nullptr;
  bool initialised_ = false;
};

// A blocking duplex stream, mono 16-bit, opened and closed with the object.
// Nothing is ever read from or written to it: it only leads to the mixers.
class AudioStream {
 public:
  static std::unique_ptr<AudioStream> OpenDuplex(const AudioLibrary& library, const AudioDeviceInfo& input,
                                                 const AudioDeviceInfo& output, double sampleRate);
  AudioStream() = default;
  virtual ~AudioStream() = default;
  AudioStream(const AudioStream&) = delete;
  AudioStream& operator=(const AudioStream&) = delete;

  virtual bool Start() = 0;
  virtual void Stop() = 0;
  // The ALSA control devices of the stream's two sides: the device's own
  // control when it has one ("default" on a sound server), else its card's.
  virtual std::string InputMixerName() const = 0;
  virtual std::string OutputMixerName() const = 0;
};

}  // namespace platform
