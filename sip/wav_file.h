// Mono 16-bit PCM WAV files: the silent "microphone" of file mode, the empty
// recording that stands until a call's media starts, and the reading and
// writing of recordings when their pieces are joined.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace sip {

// False when the file could not be written whole (a full or read-only
// folder); it then leaves no file behind.
bool WriteMonoWav(const std::string& path, int sampleRate, const std::vector<int16_t>& samples);

// True when the file begins with a whole WAV header: a recording, perhaps
// empty, and not a file that a failed write left.
bool IsWavFile(const std::string& path);

struct WavLayout {
  int format = 0;  // 1: PCM
  int channels = 0;
  int rate = 0;
  int bits = 0;
  std::uint64_t dataOffset = 0;
  std::uint32_t dataBytes = 0;  // as the header says
  std::uint64_t fileBytes = 0;
};

// The format of a WAV file and where its samples lie; none when the file has
// no "fmt " chunk before its "data" chunk. The engine's conference recorder
// never writes its header, it leaves the header's 44 bytes zero before its
// samples: given the rate it records at, such a file reads as mono 16-bit
// samples at that rate.
std::optional<WavLayout> ReadWavLayout(const std::string& path, int unwrittenHeaderRate = 0);

// True when the file is a mono 16-bit PCM WAV that holds what its header
// counts: a recorder whose writes failed leaves a header that claims more
// than the file has.
bool IsWholeRecording(const std::string& path);

// Sets the header's RIFF and data sizes to the whole samples the file holds
// after its header (an odd last byte is cut off). The engine's recorder
// counts its own header among the samples, so the file it leaves claims 44
// bytes it does not have. A header that claims no more than the file holds
// is left as it is. False when the file is no mono 16-bit PCM WAV or could
// not be changed.
bool MatchHeaderToSamples(const std::string& path);

// Writes a mono 16-bit PCM WAV piece by piece; the header's sizes are set
// when it closes.
class WavWriter {
 public:
  WavWriter(const std::string& path, int sampleRate);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool Write(const std::vector<std::int16_t>& samples);
  // True when every byte reached the file; on false the file is removed.
  bool Close();

 private:
  std::string path_;
  int rate_;
  std::FILE* file_ = nullptr;
  std::uint64_t dataBytes_ = 0;
  bool ok_ = false;
};

// Reads the samples of a mono 16-bit PCM WAV piece by piece.
class WavReader {
 public:
  explicit WavReader(const std::string& path, int unwrittenHeaderRate = 0);
  ~WavReader();
  WavReader(const WavReader&) = delete;
  WavReader& operator=(const WavReader&) = delete;

  bool Ok() const { return file_ != nullptr; }
  int Rate() const { return layout_.rate; }
  // Up to `count` further samples; empty at the end.
  std::vector<std::int16_t> Read(std::size_t count);

 private:
  std::FILE* file_ = nullptr;
  WavLayout layout_;
  std::uint64_t left_ = 0;  // bytes of samples not yet read
};

}  // namespace sip
