/*
 * Parses WAV bytes chunk by chunk after the 12-byte RIFF header. A "fmt " chunk fills the format
 * fields, the first "data" chunk yields its samples and ends the parse, and any other chunk is
 * skipped. ReadWavFile feeds a whole file to ParseWav and returns an empty, invalid result when
 * the file cannot be opened.
 */
#include "tests/support/wav_reader.h"

#include <QFile>
#include <algorithm>
#include <cstdlib>

namespace {

// Builds the value from the last byte down, so bytes 0x10 0x00 give 16; there is no bounds check,
// and every caller keeps at + size inside the bytes.
std::uint32_t LittleEndian(const QByteArray& bytes, qsizetype at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace

int WavContent::Peak() const {
  int peak = 0;
  for (const std::int16_t sample : samples) peak = std::max(peak, std::abs(static_cast<int>(sample)));
  return peak;
}

WavContent ParseWav(const QByteArray& bytes) {
  WavContent wav;
  if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") return wav;
  // The RIFF size counts everything after its own 8 bytes.
  wav.riffSizeMatches = LittleEndian(bytes, 4, 4) + 8 == static_cast<std::uint32_t>(bytes.size());
  for (qsizetype at = 12; at + 8 <= bytes.size();) {
    const QByteArray id = bytes.mid(at, 4);
    const qsizetype size = LittleEndian(bytes, at + 4, 4);
    const qsizetype body = at + 8;
    if (id == "fmt " && size >= 16 && body + 16 <= bytes.size()) {
      wav.format = static_cast<int>(LittleEndian(bytes, body, 2));
      wav.channels = static_cast<int>(LittleEndian(bytes, body + 2, 2));
      wav.rate = static_cast<int>(LittleEndian(bytes, body + 4, 4));
      wav.bits = static_cast<int>(LittleEndian(bytes, body + 14, 2));
    } else if (id == "data") {
      if (body + size <= bytes.size()) wav.dataBytes = static_cast<std::uint32_t>(size);
      const qsizetype end = std::min(bytes.size(), body + size);
      for (qsizetype i = body; i + 1 < end; i += 2) {
        wav.samples.push_back(static_cast<std::int16_t>(LittleEndian(bytes, i, 2)));
      }
      // Valid only when an earlier "fmt " chunk set a nonzero format.
      wav.valid = wav.format != 0;
      return wav;
    }
    // Chunks are padded to an even length: a 5-byte chunk at 12 puts the next one at 12 + 8 + 5 +
    // 1 = 26.
    at = body + size + (size & 1);
  }
  return wav;
}

WavContent ReadWavFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return ParseWav(file.readAll());
}
