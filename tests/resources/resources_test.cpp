// Every WAVE sound of the program is compiled in and is a mono PCM WAV file;
// the program icon and the skin's images are there.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <cstring>
#include <utility>

#include "resources/program_icon.h"
#include "resources/resource.h"

namespace {

quint32 Le32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<quint32>(u[3]) << 24);
}
quint16 Le16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<quint16>(u[0] | (u[1] << 8));
}

struct WaveFormat {
  bool riff = false;
  quint16 format = 0;
  quint16 channels = 0;
  quint16 bits = 0;
  quint32 rate = 0;
  quint32 dataBytes = 0;
};

WaveFormat ReadWave(const QByteArray& bytes) {
  WaveFormat wave;
  if (bytes.size() < 12 || std::memcmp(bytes.constData(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.constData() + 8, "WAVE", 4) != 0) {
    return wave;
  }
  wave.riff = Le32(bytes.constData() + 4) + 8 == static_cast<quint32>(bytes.size());
  for (qsizetype at = 12; at + 8 <= bytes.size();) {
    const char* chunk = bytes.constData() + at;
    const quint32 size = Le32(chunk + 4);
    if (at + 8 + static_cast<qsizetype>(size) > bytes.size()) break;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
      wave.format = Le16(chunk + 8);
      wave.channels = Le16(chunk + 10);
      wave.rate = Le32(chunk + 12);
      wave.bits = Le16(chunk + 22);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      wave.dataBytes = size;
    }
    at += 8 + size + (size & 1);
  }
  return wave;
}

TEST(Resources, EverySoundOfTheTableIsAMonoPcmWave) {
  const int ids[] = {IDR_WAVE_KEY0,     IDR_WAVE_KEY1,     IDR_WAVE_KEY2,      IDR_WAVE_KEY3, IDR_WAVE_KEY4,
                     IDR_WAVE_KEY5,     IDR_WAVE_KEY6,     IDR_WAVE_KEY7,      IDR_WAVE_KEY8, IDR_WAVE_KEY9,
                     IDR_WAVE_KEYSTAR,  IDR_WAVE_KEYPOUND, IDR_WAVE_DIAL,      IDR_WAVE_BACKSPACE,
                     IDR_WAVE_HANGUP,   IDR_WAVE_STARTUP,  IDR_WAVE_ERROR,     IDR_WAVE_CLICK, IDR_WAVE_RING};
  for (const int id : ids) {
    QFile file(QStringLiteral(":/sounds/%1.wav").arg(id));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << id;
    const WaveFormat wave = ReadWave(file.readAll());
    EXPECT_TRUE(wave.riff) << id;
    EXPECT_EQ(wave.format, 1) << id;  // PCM
    EXPECT_EQ(wave.channels, 1) << id;
    EXPECT_EQ(wave.bits, 16) << id;
    EXPECT_GT(wave.rate, 0u) << id;
    EXPECT_GT(wave.dataBytes, 0u) << id;
    EXPECT_EQ(wave.dataBytes % 2, 0u) << id;
    // Short sounds: a few seconds at most, the ring included.
    EXPECT_LE(wave.dataBytes, wave.rate * 2 * 3) << id;
  }
}

TEST(Resources, ImagesAreThere) {
  const std::pair<const char*, QSize> images[] = {
      {resources::kProgramIconPath, QSize(128, 128)},
      {":/skin/check.png", QSize(12, 12)},  // the skin's style sheet draws with these
      {":/skin/arrow_down.png", QSize(10, 6)},
  };
  for (const auto& [path, size] : images) {
    const QImage image(QString::fromLatin1(path));
    ASSERT_FALSE(image.isNull()) << path;
    EXPECT_EQ(image.size(), size) << path;
    EXPECT_TRUE(image.hasAlphaChannel()) << path;
  }
  EXPECT_FALSE(resources::LoadProgramIcon().isNull());
}

}  // namespace
