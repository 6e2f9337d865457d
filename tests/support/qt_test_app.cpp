/*
 * Runs the Google Test suite inside a QApplication whose home, config and runtime folders lie in a
 * fresh temporary folder, with Qt's offscreen platform unless one is already set.
 */
#include "tests/support/qt_test_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "platform/web/web_browser.h"

int RunQtTests(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
  const QString runtime = home.path() + "/run";
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // As the program does: the embedded browser may be used by any test.
  platform::PrepareWebBrowser();
  // The temporary home lasts until the tests return, because it is removed when this function
  // ends.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
