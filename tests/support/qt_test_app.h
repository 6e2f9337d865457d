// What every test program does in main: a real QApplication (on the platform
// QT_QPA_PLATFORM names, offscreen unless set) with HOME and the runtime
// folder pointed at a fresh temporary folder, then GoogleTest.
#pragma once

int RunQtTests(int argc, char** argv);
