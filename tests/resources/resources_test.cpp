// Every WAVE sound of the program is compiled in and is a mono PCM WAV file;
// the program icon and the skin's images are there.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPixmapCache>
#include <cstring>
#include <utility>

#include "resources/program_icon.h"
#include "resources/resource.h"
#include "tests/support/wav_reader.h"

namespace {

// Each listed id must load from ":/sounds/<id>.wav" and parse as 16-bit mono PCM whose RIFF size
// matches the file.
TEST(Resources, EverySoundOfTheTableIsAMonoPcmWave) {
  const int ids[] = {IDR_WAVE_KEY0,    IDR_WAVE_KEY1,     IDR_WAVE_KEY2,  IDR_WAVE_KEY3,      IDR_WAVE_KEY4,
                     IDR_WAVE_KEY5,    IDR_WAVE_KEY6,     IDR_WAVE_KEY7,  IDR_WAVE_KEY8,      IDR_WAVE_KEY9,
                     IDR_WAVE_KEYSTAR, IDR_WAVE_KEYPOUND, IDR_WAVE_DIAL,  IDR_WAVE_BACKSPACE, IDR_WAVE_HANGUP,
                     IDR_WAVE_STARTUP, IDR_WAVE_ERROR,    IDR_WAVE_CLICK, IDR_WAVE_RING};
  for (const int id : ids) {
    QFile file(QStringLiteral(":/sounds/%1.wav").arg(id));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << id;
    const WavContent wave = ParseWav(file.readAll());
    EXPECT_TRUE(wave.riffSizeMatches) << id;
    EXPECT_EQ(wave.format, 1) << id;  // PCM
    EXPECT_EQ(wave.channels, 1) << id;
    EXPECT_EQ(wave.bits, 16) << id;
    EXPECT_GT(wave.rate, 0) << id;
    EXPECT_GT(wave.dataBytes, 0u) << id;
    // 16-bit mono takes two bytes per sample, so the data length must be even.
    EXPECT_EQ(wave.dataBytes % 2, 0u) << id;
    // Short sounds: a few seconds at most, the ring included.
    EXPECT_LE(wave.dataBytes, static_cast<std::uint32_t>(wave.rate) * 2 * 3) << id;
  }
}

TEST(Resources, ImagesAreThere) {
  // Each image must load, have exactly the listed pixel size and carry an alpha channel.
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

// A second call must return a pixmap with the same cacheKey, so the icon is decoded only once.
// After QPixmapCache::clear the icon is decoded again and must give the same pixels.
TEST(Resources, TheProgramIconIsDecodedOnceForEveryWindowAndAgainWhenQtsCacheLetItGo) {
  const auto decoded = [] { return resources::LoadProgramIcon().pixmap(QSize(128, 128)); };
  const QPixmap first = decoded();
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(decoded().cacheKey(), first.cacheKey()) << "the same decoded picture";
  QPixmapCache::clear();
  const QPixmap again = decoded();
  ASSERT_FALSE(again.isNull());
  EXPECT_EQ(again.toImage(), first.toImage());
}

}  // namespace
