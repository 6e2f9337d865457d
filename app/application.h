// The application object: one instance per user, the skin, the login window
// as the anchor of the run, and the skin released last.
#pragma once

class CMyOrvsoftApp {
 public:
  // Runs the whole program; returns the process's exit code.
  int InitInstance();
  void ExitInstance();
};
