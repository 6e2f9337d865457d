// Test main: a real QApplication on the offscreen platform, away from the
// user's own files (see qt_test_app.h).
#include "tests/support/qt_test_app.h"

int main(int argc, char** argv) { return RunQtTests(argc, argv); }
