// The program's modules are found beside the running program and nowhere
// else; a missing module or one that is not the program's loads as nothing.
#include "platform/program_module.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>
#include "tests/support/ready_bound.h"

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

}  // namespace
}  // namespace platform
