/*
 * Reads, writes and repairs mono 16-bit little-endian PCM WAV files. WavWriter writes a zero-size
 * header first, appends samples, and rewrites the header with the counted size on Close.
 * ReadWavLayout walks the RIFF chunks to find the format and where the data starts;
 * IsWholeRecording, MatchHeaderToSamples and WavReader all build on its result. A file that does
 * not start with RIFF is read as headerless samples only when the caller gives a rate and its
 * first 44 bytes are all zero.
 */
#include "sip/wav_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace sip {
namespace {

// This is the size of the header MakeHeader writes. It is also the zero-filled prefix that
// UnwrittenHeaderLayout requires.
constexpr std::size_t kHeaderBytes = 44;

// Stores the low `bytes` bytes least significant first, and GetLe reads them back in the same
// order; for example, 0x1234 over 2 bytes becomes 34 12.
void PutLe(unsigned char* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t GetLe(const unsigned char* in, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

// The canonical 44-byte header of a mono 16-bit PCM file.
void MakeHeader(unsigned char* header, int sampleRate, uint32_t dataBytes) {
  std::memcpy(header, "RIFF", 4);
  // The RIFF size counts everything after this field: 36 header bytes plus the samples, so 1000
  // data bytes give 1036.
  PutLe(header + 4, 36 + dataBytes, 4);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutLe(header + 16, 16, 4);  // fmt chunk size
  PutLe(header + 20, 1, 2);   // PCM
  PutLe(header + 22, 1, 2);   // mono
  PutLe(header + 24, static_cast<uint32_t>(sampleRate), 4);
  PutLe(header + 28, static_cast<uint32_t>(sampleRate) * 2, 4);  // byte rate
  PutLe(header + 32, 2, 2);                                      // block align
  PutLe(header + 34, 16, 2);                                     // bits per sample
  std::memcpy(header + 36, "data", 4);
  PutLe(header + 40, dataBytes, 4);
}

}  // namespace

// Close runs even when Write failed, so a partial file is removed by Close itself; the result
// needs both calls to succeed.
bool WriteMonoWav(const std::string& path, int sampleRate, const std::vector<int16_t>& samples) {
  WavWriter writer(path, sampleRate);
  const bool written = writer.Write(samples);
  return writer.Close() && written;
}

bool IsWavFile(const std::string& path) {
  unsigned char header[kHeaderBytes] = {};
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  const std::size_t read = std::fread(header, 1, kHeaderBytes, file);
  std::fclose(file);
  return read == kHeaderBytes && std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "WAVE", 4) == 0;
}

namespace {

// Succeeds only when a rate was given and all 44 leading bytes are zero, and it leaves the stream
// at the end so that ftell gives the file size. The data size is the bytes after the header,
// rounded down to whole samples and capped below 0xFFFFFFFF; for example, a 1045-byte file gives
// 1000.
std::optional<WavLayout> UnwrittenHeaderLayout(FILE* file, int rate) {
  unsigned char header[kHeaderBytes] = {};
  if (rate <= 0 || std::fseek(file, 0, SEEK_SET) != 0 || std::fread(header, 1, sizeof header, file) != sizeof header ||
      std::any_of(std::begin(header), std::end(header), [](unsigned char byte) { return byte != 0; }) ||
      std::fseek(file, 0, SEEK_END) != 0) {
    return std::nullopt;
  }
  WavLayout layout;
  layout.format = 1;
  layout.channels = 1;
  layout.rate = rate;
  layout.bits = 16;
  layout.dataOffset = kHeaderBytes;
  layout.fileBytes = static_cast<std::uint64_t>(std::ftell(file));
  layout.dataBytes =
      static_cast<uint32_t>(std::min<std::uint64_t>((layout.fileBytes - kHeaderBytes) & ~1ull, 0xFFFFFFFFu - 1));
  return layout;
}

}  // namespace

std::optional<WavLayout> ReadWavLayout(const std::string& path, int unwrittenHeaderRate) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  std::optional<WavLayout> found;
  WavLayout layout;
  bool format = false;
  unsigned char riff[12] = {};
  const bool read = std::fread(riff, 1, sizeof riff, file) == sizeof riff;
  // A file of at least 12 bytes that does not start with RIFF is tried as headerless. A shorter
  // file, or RIFF without WAVE, yields nothing.
  if (read && std::memcmp(riff, "RIFF", 4) != 0) {
    found = UnwrittenHeaderLayout(file, unwrittenHeaderRate);
  } else if (read && std::memcmp(riff + 8, "WAVE", 4) == 0) {
    // The offset is tracked by hand so that dataOffset is known without ftell. Chunk bodies are
    // padded to even sizes, hence the `size & 1` added when skipping.
    std::uint64_t offset = sizeof riff;
    unsigned char chunk[8] = {};
    while (!found && std::fread(chunk, 1, sizeof chunk, file) == sizeof chunk) {
      const uint32_t size = GetLe(chunk + 4, 4);
      offset += sizeof chunk;
      // A fmt chunk shorter than 16 bytes is skipped like an unknown chunk. Only its first 16
      // bytes are read, and any extension bytes are skipped.
      if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
        unsigned char fmt[16] = {};
        if (std::fread(fmt, 1, sizeof fmt, file) != sizeof fmt) break;
        layout.format = static_cast<int>(GetLe(fmt, 2));
        layout.channels = static_cast<int>(GetLe(fmt + 2, 2));
        layout.rate = static_cast<int>(GetLe(fmt + 4, 4));
        layout.bits = static_cast<int>(GetLe(fmt + 14, 2));
        format = true;
        offset += sizeof fmt;
        const std::uint64_t rest = size - sizeof fmt + (size & 1);
        if (std::fseek(file, static_cast<long>(rest), SEEK_CUR) != 0) break;
        offset += rest;
      } else if (std::memcmp(chunk, "data", 4) == 0) {
        // A data chunk met before any fmt chunk ends the search empty.
        if (!format) break;
        layout.dataOffset = offset;
        // The size comes from the header unchecked; callers compare it with fileBytes.
        layout.dataBytes = size;
        if (std::fseek(file, 0, SEEK_END) != 0) break;
        layout.fileBytes = static_cast<std::uint64_t>(std::ftell(file));
        found = layout;
      } else {
        const std::uint64_t skip = size + (size & 1);
        if (std::fseek(file, static_cast<long>(skip), SEEK_CUR) != 0) break;
        offset += skip;
      }
    }
  }
  std::fclose(file);
  return found;
}

bool IsWholeRecording(const std::string& path) {
  const std::optional<WavLayout> layout = ReadWavLayout(path);
  // The engine's recorder counts its header among the samples: a whole file
  // of its claims as many bytes as the file has, never more.
  return layout && layout->format == 1 && layout->channels == 1 && layout->bits == 16 && layout->rate > 0 &&
         layout->dataBytes <= layout->fileBytes;
}

bool MatchHeaderToSamples(const std::string& path) {
  const std::optional<WavLayout> layout = ReadWavLayout(path);
  if (!layout || layout->format != 1 || layout->channels != 1 || layout->bits != 16) return false;
  // This counts the whole samples actually stored; for example, dataOffset 44 in a 1045-byte file
  // gives 1000.
  const std::uint64_t present = (layout->fileBytes - layout->dataOffset) & ~1ull;
  if (layout->dataBytes <= present) return true;
  // The file is cut just after the last whole sample, which drops an odd trailing byte, and it
  // must still fit a 32-bit RIFF size.
  const std::uint64_t fileBytes = layout->dataOffset + present;
  if (fileBytes > 0xFFFFFFFFu) return false;
  std::error_code error;
  if (fileBytes != layout->fileBytes) std::filesystem::resize_file(path, fileBytes, error);
  if (error) return false;
  // Both sizes are rewritten in place: nothing grows, so a full disk allows it.
  FILE* file = std::fopen(path.c_str(), "r+b");
  if (!file) return false;
  unsigned char riffSize[4] = {};
  unsigned char dataSize[4] = {};
  // The RIFF size is the file length less the 8-byte tag and size field. The data size field is
  // the 4 bytes just before dataOffset.
  PutLe(riffSize, static_cast<uint32_t>(fileBytes - 8), 4);
  PutLe(dataSize, static_cast<uint32_t>(present), 4);
  bool ok = std::fseek(file, 4, SEEK_SET) == 0 && std::fwrite(riffSize, 1, 4, file) == 4 &&
            std::fseek(file, static_cast<long>(layout->dataOffset - 4), SEEK_SET) == 0 &&
            std::fwrite(dataSize, 1, 4, file) == 4;
  // fclose always runs, and its failure counts too, because buffered writes may only reach the
  // file at that point.
  ok = std::fclose(file) == 0 && ok;
  return ok;
}

WavWriter::WavWriter(const std::string& path, int sampleRate)
    : path_(path), rate_(sampleRate), file_(std::fopen(path.c_str(), "wb")) {
  if (!file_) return;
  unsigned char header[kHeaderBytes] = {};
  MakeHeader(header, sampleRate, 0);
  // ok_ becomes true only once the placeholder header is written; Write refuses to run until then.
  ok_ = std::fwrite(header, 1, sizeof header, file_) == sizeof header;
}

WavWriter::~WavWriter() {
  if (file_) Close();
}

bool WavWriter::Write(const std::vector<std::int16_t>& samples) {
  if (!file_ || !ok_) return false;
  std::vector<unsigned char> bytes(samples.size() * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) PutLe(&bytes[2 * i], static_cast<uint16_t>(samples[i]), 2);
  ok_ = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
  // Bytes are counted even after a failed write, but ok_ is then false, so Close removes the file.
  dataBytes_ += bytes.size();
  return ok_;
}

bool WavWriter::Close() {
  if (!file_) return false;
  // A data size above 0xFFFFFFFF - 36 would overflow the RIFF size field, so such a file counts as
  // failed and is removed.
  bool ok = ok_ && dataBytes_ <= 0xFFFFFFFFu - 36;
  if (ok) {
    unsigned char header[kHeaderBytes] = {};
    MakeHeader(header, rate_, static_cast<uint32_t>(dataBytes_));
    ok = std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(header, 1, sizeof header, file_) == sizeof header &&
         std::fflush(file_) == 0;
  }
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (!ok) std::remove(path_.c_str());
  return ok;
}

WavReader::WavReader(const std::string& path, int unwrittenHeaderRate) {
  const std::optional<WavLayout> layout = ReadWavLayout(path, unwrittenHeaderRate);
  // Any other format leaves file_ null, so Ok() reports false.
  if (!layout || layout->format != 1 || layout->channels != 1 || layout->bits != 16) return;
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return;
  if (std::fseek(file_, static_cast<long>(layout->dataOffset), SEEK_SET) != 0) {
    std::fclose(file_);
    file_ = nullptr;
    return;
  }
  layout_ = *layout;
  left_ = layout->dataBytes;
}

WavReader::~WavReader() {
  if (file_) std::fclose(file_);
}

std::vector<std::int16_t> WavReader::Read(std::size_t count) {
  std::vector<std::int16_t> samples;
  if (!file_ || left_ < 2) return samples;
  // Never reads past what the header promises; for example, count 1024 with 600 bytes left reads
  // 300 samples.
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, left_ / 2));
  std::vector<unsigned char> bytes(want * 2);
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file_) / 2;
  // A short read means the file ended before the header's size, so left_ drops to zero and every
  // later Read returns empty.
  left_ = got == want ? left_ - 2 * got : 0;
  samples.resize(got);
  for (std::size_t i = 0; i < got; ++i) samples[i] = static_cast<std::int16_t>(GetLe(&bytes[2 * i], 2));
  return samples;
}

}  // namespace sip
