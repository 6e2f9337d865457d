// The real program's start, as a user starts it (its own process, the probe
// preloaded): what it has loaded by its login window's first frame, on a
// desktop (Xvfb with openbox) and offscreen, that the main window's audio
// controls bring the sound card's libraries in after the login, and a saved
// password's protection after the first frame, or, without its module,
// nowhere.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/program_process.h"
#include "platform/core/data_protection.h"
#include "platform/core/data_protection_module.h"
#include "session/database.h"
#include "tests/support/demo_service.h"
#include "tests/support/fake_service.h"
#include "tests/support/ready_bound.h"
#include "tests/support/stderr_capture.h"

namespace {

using kivola::test::kReady;
using Environment = std::vector<std::pair<std::string, std::string>>;

// What the login window's first frame does without: the sound card's
// libraries (JACK comes with PortAudio) and their module, and OpenSSL with
// the module that reads the saved password back, which come after it; and
// Qt's image plug-ins with what they pull in, which the skin's images are
// read without.
constexpr const char* kNotAtTheFirstFrame[] = {
    "libportaudio",           "libasound",      "libjack",   "libevdev", "kivola_sound_card", "libcrypto",
    "kivola_data_protection", "/imageformats/", "libQt6Svg", "libjpeg"};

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
    // A saved login with its password, under the key the program finds too
    // (the test's configuration folder is the program's).
    CDbSQLite database;
    ASSERT_TRUE(database.Open(folder_.filePath("db.s3db").toStdString()));
    ASSERT_TRUE(database.ExecuteSql(
        "INSERT INTO userlogin(username,userpass,saveuser,savepass,defaultuser) VALUES('demo',?,'1','1','1')",
        {platform::Protect("demo123").value_or("")}));
  }

  Environment Common() const {
    return {{"HOME", home_.path().toStdString()}, {"XDG_RUNTIME_DIR", runtime_.path().toStdString()}};
  }

  // Starts the program; the libraries it had loaded by its first frame.
  std::vector<std::string> LibrariesAtTheFirstFrame(bench::ProgramProcess& program, const Environment& environment) {
    if (!program.Start({bench::ProgramPath(), {}, folder_.path().toStdString(), environment}) ||
        !program.WaitFor("frame", kReady)) {
      ADD_FAILURE() << "the program showed no frame";
      return {};
    }
    const std::optional<std::string> libraries = program.WaitFor("libraries", kReady);
    if (!libraries) ADD_FAILURE() << "the probe listed no libraries";
    return libraries ? Words(*libraries) : std::vector<std::string>{};
  }

  // What the login window's password box holds once something came into
  // it, looked at until a bound.
  static std::string FilledPasswordBox(bench::ProgramProcess& program) {
    const auto deadline = std::chrono::steady_clock::now() + kReady;
    for (;;) {
      program.Send("text dialog 1002");
      const std::string text = program.WaitFor("text", kReady).value_or("");
      if (!text.empty() || std::chrono::steady_clock::now() > deadline) return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  QTemporaryDir home_;
  QTemporaryDir runtime_;
  QTemporaryDir folder_;
};

TEST_F(ProgramStart, TheLoginWindowsFirstFrameHasLoadedNoSoundCardLibraryImagePlugInNorOpenSsl) {
  bench::XServer x;
  ASSERT_TRUE(x.Start()) << "Xvfb did not start";
  Environment desktop = Common();
  desktop.emplace_back("QT_QPA_PLATFORM", "xcb");
  desktop.emplace_back("DISPLAY", x.Display());
  Environment offscreen = Common();
  offscreen.emplace_back("QT_QPA_PLATFORM", "offscreen");
  for (const auto& [platform, environment] : {std::pair{"Xvfb", desktop}, std::pair{"offscreen", offscreen}}) {
    bench::ProgramProcess program;
    const std::vector<std::string> loaded = LibrariesAtTheFirstFrame(program, environment);
    // The start's own: Qt and the saved logins' database.
    ASSERT_TRUE(std::any_of(loaded.begin(), loaded.end(), [](const std::string& path) {
      return path.find("libQt6Widgets") != std::string::npos;
    })) << platform;
    for (const char* library : kNotAtTheFirstFrame) {
      for (const std::string& path : loaded)
        EXPECT_EQ(path.find(library), std::string::npos) << platform << ": " << path;
    }
    EXPECT_EQ(FilledPasswordBox(program), "demo123") << platform << ": read back after the frame";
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

// A tree that lacks the protection module: the saved password is neither
// read nor saved again, the console says so once, and the login goes on.
TEST_F(ProgramStart, WithoutItsProtectionModuleNoPasswordIsReadOrSavedAndThatIsSaidOnce) {
  kivola::test::FakeService service;
  ASSERT_TRUE(service.Start(kivola::test::DemoFixtureJson())) << service.LastError();
  ASSERT_TRUE(bench::PrepareRunFolder(folder_.path().toStdString(), service.HttpBase()));
  // The program copied, with every module of its own beside it but that one.
  QTemporaryDir tree;
  const QFileInfo built(QString::fromStdString(bench::ProgramPath()));
  const QString program = tree.filePath(built.fileName());
  ASSERT_TRUE(QFile::copy(built.filePath(), program));
  for (const QFileInfo& module : QDir(built.absolutePath()).entryInfoList({"kivola_*.so"})) {
    if (module.fileName() == platform::kDataProtectionModule) continue;
    ASSERT_TRUE(QFile::link(module.canonicalFilePath(), tree.filePath(module.fileName())));
  }
  Environment environment = Common();
  environment.emplace_back("QT_QPA_PLATFORM", "offscreen");
  environment.emplace_back("KIVOLA_SIP_BIND", "127.0.0.1");

  kivola::test::StandardErrorCapture console;
  bench::ProgramProcess run;
  ASSERT_TRUE(run.Start({program.toStdString(), {}, folder_.path().toStdString(), environment}));
  ASSERT_TRUE(run.WaitFor("frame", kReady));
  // Both lines in one write, so the password box is ticked again right
  // after the press, however the run's own loads fall.
  run.Send("login demo demo123\ncheck dialog 1005");
  run.Send("wait-main");
  ASSERT_TRUE(run.WaitFor("main", kReady)) << service.Log();
  run.Stop();
  const QByteArray printed = console.Stop();
  EXPECT_TRUE(printed.contains("kivola: kivola_data_protection.so cannot be loaded")) << printed.toStdString();
  EXPECT_EQ(printed.count("KIVOLA: 没有密码保护模块, 保存的密码不能读出, 也不会保存。\n"), 1) << printed.toStdString();

  CDbSQLite database;
  ASSERT_TRUE(database.Open(folder_.filePath("db.s3db").toStdString()));
  const auto row = database.Prepare("SELECT userpass,saveuser,savepass FROM userlogin WHERE username='demo'");
  ASSERT_TRUE(row->NextRow());
  EXPECT_EQ(row->ColumnText(0), kUnsavedUserPass) << "never in the clear";
  EXPECT_EQ(row->ColumnText(1), "1");
  EXPECT_EQ(row->ColumnText(2), "0");
  row->NextRow();
  QFile file(folder_.filePath("db.s3db"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains("demo123"));
}

}  // namespace
