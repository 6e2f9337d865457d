#include "platform/sound/sound.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <thread>

#include "resources/resource.h"
#include "tests/support/stderr_capture.h"

namespace platform {
namespace {

TEST(Sound, OnlyTheRingLoopsWhateverTheCallerAsks) {
  struct Case {
    int id;
    bool askLoop;
    bool loops;
  };
  const Case cases[] = {
      {IDR_WAVE_RING, true, true},   {IDR_WAVE_RING, false, true}, {IDR_WAVE_KEY1, false, false},
      {IDR_WAVE_KEY1, true, false},  {IDR_WAVE_ERROR, true, false}, {IDR_WAVE_STARTUP, false, false},
  };
  for (const Case& c : cases) {
    RecordingSounds sounds;
    PlaySound(c.id, c.askLoop);
    ASSERT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(sounds.played[0].id, c.id);
    EXPECT_EQ(sounds.played[0].loop, c.loops) << "sound " << c.id;
  }
}

TEST(Sound, StopReachesThePlayer) {
  RecordingSounds sounds;
  PlaySound(IDR_WAVE_RING, true);
  StopSound();
  EXPECT_EQ(sounds.stops, 1);
}

TEST(Sound, PlayFromAnotherThreadRunsOnTheGuiThread) {
  RecordingSounds sounds;
  std::thread worker([] {
    PlaySound(IDR_WAVE_HANGUP);
    StopSound();
  });
  worker.join();
  EXPECT_TRUE(sounds.played.empty());
  QCoreApplication::processEvents();
  ASSERT_EQ(sounds.played.size(), 1u);
  EXPECT_EQ(sounds.played[0].id, IDR_WAVE_HANGUP);
  EXPECT_EQ(sounds.stops, 1);
}

TEST(Sound, EveryTableSoundIsCompiledIn) {
  for (const int id : {IDR_WAVE_KEY0, IDR_WAVE_KEY9, IDR_WAVE_DIAL, IDR_WAVE_RING}) EXPECT_TRUE(HasSound(id)) << id;
  EXPECT_FALSE(HasSound(999));
}

// A desktop with no sound server: playing, cutting off, looping and
// stopping return at once and do not crash (an effect would never finish),
// and the real player says so once on the console instead of a line from
// Qt at every sound.
TEST(Sound, RealPlayerWithoutADeviceIsQuietAndSaysSoOnce) {
  qputenv("PULSE_SERVER", "unix:/nonexistent/kivola-no-sound-server");
  kivola::test::StandardErrorCapture console;
  PlaySound(IDR_WAVE_KEY5);
  PlaySound(IDR_WAVE_RING, true);
  PlaySound(999);
  PlaySound(IDR_WAVE_RING, true);
  StopSound();
  for (const int id : {IDR_WAVE_STARTUP, IDR_WAVE_KEY1, IDR_WAVE_ERROR, IDR_WAVE_KEY1}) {
    PlaySound(id);
    QTest::qWait(50);
  }
  StopSound();
  StopSound();
  const QByteArray printed = console.Stop();
  EXPECT_FALSE(printed.contains("PulseAudioService")) << printed.toStdString();
  EXPECT_FALSE(printed.contains("No audio device")) << printed.toStdString();
  EXPECT_EQ(printed.count("KIVOLA:"), 1) << printed.toStdString();
}

}  // namespace
}  // namespace platform
