// A part alone: the login window and the SIP engine driven in the bench's own
// process, not the running program (program_bench and records_bench measure
// that). Prints the time from pressing the login button to the first
// registration report against the fake service on loopback, and the bench
// process's resident memory after login. Run by hand:
// build/bench/login_part_bench
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "app/login_dialog.h"
#include "bench/bench_run.h"
#include "bench/program_process.h"
#include "pages/page_registry.h"
#include "platform/core/workers.h"
#include "platform/toolkit/app_font.h"
#include "resources/resource.h"
#include "session/database.h"
#include "session/session_state.h"
#include "session/sip_agent.h"

int main(int argc, char** argv) {
  PrepareBenchEnvironment("login_part_bench", "the login window and the SIP engine", "program_bench and records_bench");
  QApplication app(argc, argv);
  BenchRun run;
  if (!run.Start()) return 1;
  QElapsedTimer clock;
  return run.LoggedIn([&clock] { clock.start(); },
                      [&clock] {
                        const double ms = clock.nsecsElapsed() / 1e6;
                        (void)QTest::qWaitFor([] { return g_pages.main != nullptr; }, 5000);
                        QTest::qWait(500);
                        std::printf("login button to first registration report: %.1f ms\n", ms);
                        std::printf("resident memory after login: %.1f MB\n", bench::ResidentKb(getpid()) / 1024.0);
                        return 0;
                      });
}
