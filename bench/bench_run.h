// What the part benchmarks need before they measure, in their own process:
// the offscreen platform and the browser's set-up, a private home and
// working folder, the fake service with a bench account on loopback, and the
// login window logged in against it.
#pragma once

#include <QTemporaryDir>
#include <functional>

#include "tests/support/fake_service.h"

// Says what the bench `name` measures (`part`, in its own process) and which
// bench measures the running program instead. Call before the QApplication
// exists.
void PrepareBenchEnvironment(const char* name, const char* part, const char* instead);

class BenchRun {
 public:
  BenchRun() = default;
  ~BenchRun();
  BenchRun(const BenchRun&) = delete;
  BenchRun& operator=(const BenchRun&) = delete;

  // Starts the fake service and writes service.ini into a fresh working folder.
  bool Start();
  kivola::test::FakeService& Service() { return service_; }

  // Opens the login window, presses login and runs `measure` once the first
  // registration report has come; `pressed` is called right before the press.
  // Returns the process's exit code.
  int LoggedIn(const std::function<void()>& pressed, const std::function<int()>& measure);

 private:
  QTemporaryDir home_;
  QTemporaryDir folder_;
  kivola::test::FakeService service_;
};
