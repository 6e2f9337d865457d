#include "sip/wav_file.h"

#include <cstdio>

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
  return std::fclose(file) == 0 && written;
}

}  // namespace sip
