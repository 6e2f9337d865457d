// The real program's start, as a user starts it (its own process, the probe
// preloaded): what it has loaded by its login window's first frame, on a
// desktop (Xvfb with openbox) and offscreen, and that the main window's
// audio controls bring the sound card's libraries in after the login.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "bench/program_process.h"
#include "tests/support/demo_service.h"
#include "tests/support/fake_service.h"
#include "tests/support/ready_bound.h"

namespace {

using kivola::test::kReady;
using Environment = std::vector<std::pair<std::string, std::string>>;

// What the login window's first frame does without: the sound card's
// libraries (JACK comes with PortAudio) and their module, which come after
// it; and Qt's image plug-ins with what they pull in, which the skin's
// images are read without.
constexpr const char* kNotAtTheFirstFrame[] = {"libportaudio",      "libasound",      "libjack",   "libevdev",
                                               "kivola_sound_card", "/imageformats/", "libQt6Svg", "libjpeg"};

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < line.size()) {
    const std::size_t end = std::min(line.find(' ', start), line.size());
    if (end > start) words.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

class ProgramStart : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid() && runtime_.isValid() && folder_.isValid());
    ASSERT_TRUE(bench::PrepareRunFolder(folder_.path().toStdString(), ""));
  }

  Environment Common() const {
    return {{"HOME", home_.path().toStdString()}, {"XDG_RUNTIME_DIR", runtime_.path().toStdString()}};
  }

  // The libraries the program had loaded by its first frame.
  std::vector<std::string> LibrariesAtTheFirstFrame(const Environment& environment) {
    bench::ProgramProcess program;
    if (!program.Start({bench::ProgramPath(), {}, folder_.path().toStdString(), environment}) ||
        !program.WaitFor("frame", kReady)) {
      ADD_FAILURE() << "the program showed no frame";
      return {};
    }
    const std::optional<std::string> libraries = program.WaitFor("libraries", kReady);
    if (!libraries) ADD_FAILURE() << "the probe listed no libraries";
    return libraries ? Words(*libraries) : std::vector<std::string>{};
  }

  QTemporaryDir home_;
  QTemporaryDir runtime_;
  QTemporaryDir folder_;
};

TEST_F(ProgramStart, TheLoginWindowsFirstFrameHasLoadedNoSoundCardLibraryNorImagePlugIn) {
  bench::XServer x;
  ASSERT_TRUE(x.Start()) << "Xvfb did not start";
  Environment desktop = Common();
  desktop.emplace_back("QT_QPA_PLATFORM", "xcb");
  desktop.emplace_back("DISPLAY", x.Display());
  Environment offscreen = Common();
  offscreen.emplace_back("QT_QPA_PLATFORM", "offscreen");
  for (const auto& [platform, environment] : {std::pair{"Xvfb", desktop}, std::pair{"offscreen", offscreen}}) {
    const std::vector<std::string> loaded = LibrariesAtTheFirstFrame(environment);
    // The start's own: Qt and the saved logins' database.
    ASSERT_TRUE(std::any_of(loaded.begin(), loaded.end(), [](const std::string& path) {
      return path.find("libQt6Widgets") != std::string::npos;
    })) << platform;
    for (const char* library : kNotAtTheFirstFrame) {
      for (const std::string& path : loaded)
        EXPECT_EQ(path.find(library), std::string::npos) << platform << ": " << path;
    }
  }
}

TEST_F(ProgramStart, TheMainWindowsAudioControlsLoadTheSoundCardsLibraries) {
  kivola::test::FakeService service;
  ASSERT_TRUE(service.Start(kivola::test::DemoFixtureJson())) << service.LastError();
  ASSERT_TRUE(bench::PrepareRunFolder(folder_.path().toStdString(), service.HttpBase()));
  Environment environment = Common();
  environment.emplace_back("QT_QPA_PLATFORM", "offscreen");
  environment.emplace_back("KIVOLA_SIP_BIND", "127.0.0.1");
  bench::ProgramProcess program;
  ASSERT_TRUE(program.Start({bench::ProgramPath(), {}, folder_.path().toStdString(), environment}));
  ASSERT_TRUE(program.WaitFor("frame", kReady));
  program.Send("login demo demo123");
  program.Send("wait-main");
  ASSERT_TRUE(program.WaitFor("main", kReady)) << service.Log();
  // The softphone page, made with the main window, has opened the card.
  QFile maps(QStringLiteral("/proc/%1/maps").arg(program.Pid()));
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  const QByteArray mapped = maps.readAll();
  for (const char* library : {"kivola_sound_card.so", "libportaudio"}) EXPECT_TRUE(mapped.contains(library)) << library;
}

}  // namespace
