// Test main for tests that need a real desktop: an X server and a window
// manager of the program's own (x_session.h), started before Qt connects to
// it. When they cannot start the tests still run, offscreen, and skip.
#include <cstdio>

#include "tests/support/qt_test_app.h"
#include "tests/support/x_session.h"

int main(int argc, char** argv) {
  XSession session;
  if (session.Start()) {
    qputenv("DISPLAY", session.Display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    XSession::SetCurrent(&session);
  } else {
    std::fprintf(stderr, "no desktop for these tests: %s\n", qPrintable(session.LastError()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  return RunQtTests(argc, argv);
}
