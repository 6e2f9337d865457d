// The program's modules are found beside the running program and nowhere
// else; a missing module, one that is not the program's, or one of another
// build loads as nothing.
#include "platform/core/program_module.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/core/data_protection_module.h"
#include "platform/sound/sound_module.h"
#include "platform/web/web_view.h"
#include "session/http_module.h"
#include "sip/engine_module.h"
#include "tests/support/ready_bound.h"
#include "tests/support/stderr_capture.h"

using kivola::test::kReadyMs;

namespace platform {
namespace {

TEST(ProgramModule, FoundBesideTheProgramWithItsEntryPoint) {
  // The build puts the sound player's module beside every test.
  ProgramModule module("kivola_sound_qt.so", "kivola_create_sound_player");
  EXPECT_NE(module.Entry(), nullptr);
  EXPECT_EQ(module.Entry(), module.Entry()) << "loaded once";
}

TEST(ProgramModule, AMissingModuleOrAnotherLibraryLoadsAsNothing) {
  struct Case {
    const char* file;
    const char* entry;
  };
  const Case cases[] = {
      {"kivola_no_such_module.so", "kivola_create_sound_player"},
      {"kivola_sound_qt.so", "kivola_not_its_entry"},
  };
  for (const Case& c : cases) {
    ProgramModule module(c.file, c.entry);
    EXPECT_EQ(module.Entry(), nullptr) << c.file << " " << c.entry;
  }
}

TEST(ProgramModule, NeverTakenFromTheWorkingFolder) {
  // A module of that name in the working folder is not the program's.
  const QString previous = QDir::currentPath();
  QDir::setCurrent(QDir::tempPath());
  QFile::copy(QCoreApplication::applicationDirPath() + "/kivola_sound_qt.so", "kivola_stray_module.so");
  ProgramModule module("kivola_stray_module.so", "kivola_create_sound_player");
  EXPECT_EQ(module.Entry(), nullptr);
  QFile::remove("kivola_stray_module.so");
  QDir::setCurrent(previous);
}

TEST(ProgramModule, LoadsInTheBackgroundAndTellsTheGuiThread) {
  ProgramModule module("kivola_sound_qt.so", "kivola_create_sound_player");
  bool told = false;
  QThread* toldOn = nullptr;
  module.LoadInBackground([&] {
    told = true;
    toldOn = QThread::currentThread();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return told; }, kReadyMs));
  EXPECT_EQ(toldOn, QCoreApplication::instance()->thread());
  EXPECT_NE(module.Entry(), nullptr);
  // Loaded already: told again, on the GUI thread too.
  told = false;
  module.LoadInBackground([&] { told = true; });
  EXPECT_FALSE(told) << "never from inside the call";
  EXPECT_TRUE(QTest::qWaitFor([&] { return told; }, kReadyMs));
}

// Each module's entry, called through the one declaration the program's
// loader uses: true when it gave what it makes.
struct ModuleKind {
  const char* file;
  const char* entry;
  int version;
  std::function<bool(void* entry, int version)> answers;
  // The browser's own version is met by the web tests, which make real views.
  bool ownVersionHere = true;
};

const ModuleKind kModuleKinds[] = {
    {sip::kEngineModule, sip::kEngineEntry, sip::kEngineInterfaceVersion,
     [](void* entry, int version) {
       return std::unique_ptr<sip::Engine>(reinterpret_cast<sip::EngineEntry>(entry)(version)) != nullptr;
     }},
    {kHttpModule, kHttpEntry, kHttpInterfaceVersion,
     [](void* entry, int version) { return reinterpret_cast<HttpEntry>(entry)(version) != nullptr; }},
    {kSoundModule, kSoundEntry, kSoundInterfaceVersion,
     [](void* entry, int version) {
       return std::unique_ptr<SoundPlayer>(reinterpret_cast<SoundEntry>(entry)(version)) != nullptr;
     }},
    {kDataProtectionModule, kDataProtectionEntry, kDataProtectionInterfaceVersion,
     [](void* entry, int version) { return reinterpret_cast<DataProtectionEntry>(entry)(version) != nullptr; }},
    {kWebEngineModule, kWebEngineEntry, kWebEngineInterfaceVersion,
     [](void* entry, int version) {
       QWidget parent;
       return std::unique_ptr<WebView>(reinterpret_cast<CreateWebView>(entry)(version, &parent, {})) != nullptr;
     },
     false},
};

TEST(ProgramModule, EveryModuleRefusesAnotherInterfaceVersion) {
  for (const ModuleKind& kind : kModuleKinds) {
    SCOPED_TRACE(kind.file);
    ProgramModule module(kind.file, kind.entry);
    void* const entry = module.Entry();
    ASSERT_NE(entry, nullptr);
    for (const int other : {kind.version + 1, kind.version - 1, 0}) {
      EXPECT_FALSE(kind.answers(entry, other)) << other;
    }
    if (kind.ownVersionHere) {
      EXPECT_TRUE(kind.answers(entry, kind.version));
    }
  }
}

TEST(ProgramModule, ARefusedModuleIsSaidOnceAndLoadsAsNothing) {
  ProgramModule module(kSoundModule, kSoundEntry);
  ASSERT_NE(module.Entry(), nullptr);
  kivola::test::StandardErrorCapture standardError;
  module.Refuse();
  module.Refuse();
  EXPECT_EQ(module.Entry(), nullptr);
  EXPECT_EQ(standardError.Stop().toStdString(),
            "kivola: kivola_sound_qt.so cannot be loaded: it belongs to another build of the program\n");
}

}  // namespace
}  // namespace platform
