// Reads a RIFF WAV file the way the tests check recordings and sounds: its
// format, its 16-bit samples and whether its sizes hold together.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

struct WavContent {
  bool valid = false;            // a "fmt " chunk before a "data" chunk
  bool riffSizeMatches = false;  // the RIFF size names the whole file
  int format = 0;
  int channels = 0;
  int rate = 0;
  int bits = 0;
  // The data chunk's size when the chunk lies inside the file, else 0.
  std::uint32_t dataBytes = 0;
  // The samples present, also of a data chunk the file cuts short (a
  // recording may still be open).
  std::vector<std::int16_t> samples;

  int Peak() const;
};

WavContent ParseWav(const QByteArray& bytes);
WavContent ReadWavFile(const QString& path);
