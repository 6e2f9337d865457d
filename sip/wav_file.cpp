#include "sip/wav_file.h"

#include <cstdio>
#include <cstring>

namespace sip {
namespace {

void PutLe(std::vector<unsigned char>* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<unsigned char>(value >> (8 * i)));
}

}  // namespace

bool WriteMonoWav(const std::string& path, int sampleRate, const std::vector<int16_t>& samples) {
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<unsigned char> bytes;
  bytes.reserve(44 + dataBytes);
  bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
  PutLe(&bytes, 36 + dataBytes, 4);
  bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe(&bytes, 16, 4);                                  // fmt chunk size
  PutLe(&bytes, 1, 2);                                   // PCM
  PutLe(&bytes, 1, 2);                                   // mono
  PutLe(&bytes, static_cast<uint32_t>(sampleRate), 4);
  PutLe(&bytes, static_cast<uint32_t>(sampleRate) * 2, 4);  // byte rate
  PutLe(&bytes, 2, 2);                                   // block align
  PutLe(&bytes, 16, 2);                                  // bits per sample
  bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
  PutLe(&bytes, dataBytes, 4);
  for (const int16_t sample : samples) PutLe(&bytes, static_cast<uint16_t>(sample), 2);

  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) == 0 && written) return true;
  std::remove(path.c_str());
  return false;
}

bool IsWavFile(const std::string& path) {
  constexpr std::size_t kHeaderBytes = 44;
  unsigned char header[kHeaderBytes] = {};
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  const std::size_t read = std::fread(header, 1, kHeaderBytes, file);
  std::fclose(file);
  return read == kHeaderBytes && std::memcmp(header, "RIFF", 4) == 0 &&
         std::memcmp(header + 8, "WAVE", 4) == 0;
}

}  // namespace sip
