// A part alone: the login window, the softphone page and the SIP engine
// driven in the bench's own process, not the running program (program_bench
// measures that). Prints the time from pressing the softphone page's call
// button to the call being answered (median of several calls) against the
// fake service on loopback, and the CPU the bench process uses during a 10 s
// PCMA call as a percentage of one core. Run by hand:
// build/bench/call_part_bench
#include <sys/resource.h>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/login_dialog.h"
#include "bench/bench_run.h"
#include "pages/calling/dial_rules.h"
#include "pages/calling/main_phone.h"
#include "pages/calling/main_phone_ids.h"
#include "pages/page_registry.h"
#include "platform/core/workers.h"
#include "platform/toolkit/app_font.h"
#include "resources/resource.h"
#include "session/database.h"
#include "session/session_state.h"
#include "session/sip_agent.h"

namespace {

// A number starting with 0 is called with PCMA; the fake service answers it with an echo.
constexpr const char* kNumber = "01012345678";
constexpr int kCalls = 5;
constexpr int kCpuWindowMs = 10000;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool InCall(CMainPhone* phone) {
  return g_session.callAnswered == "1" || phone->ItemText(IDC_PHONE_LINE2) == QStringLiteral("号码状态: 正在通话..");
}

// Dials the number; true once the call is answered.
bool Dial(CMainPhone* phone) {
  if (phone->IsTimerArmed(TIMER_PHONE_DIAL_GUARD)) phone->FireTimer(TIMER_PHONE_DIAL_GUARD);
  g_phoneDialGuard = false;
  if (g_session.balance < 0.1f) g_session.balance = 10.0f;
  phone->NumberBox()->setEditText(kNumber);
  phone->OnBnClickedCall();
  return QTest::qWaitFor([phone] { return InCall(phone); }, 10000);
}

bool HangUp(CMainPhone* phone) {
  phone->OnBnClickedHangup();
  const bool ended = QTest::qWaitFor([] { return g_session.callId == -1; }, 10000);
  QTest::qWait(300);
  return ended;
}

int RunCalls(kivola::test::FakeService& service) {
  if (!QTest::qWaitFor([] { return g_pages.mainPhone && g_pages.main; }, 15000)) {
    std::fprintf(stderr, "softphone page did not open\n");
    return 1;
  }
  CMainPhone* phone = g_pages.mainPhone;
  service.ScriptNumber(kNumber, "answer", 0, "echo");
  QTest::qWait(500);

  std::vector<double> setups;
  for (int i = 0; i < kCalls; ++i) {
    QElapsedTimer clock;
    clock.start();
    if (!Dial(phone)) {
      std::fprintf(stderr, "call %d was not answered (line 2: %s)\n", i + 1,
                   phone->ItemText(IDC_PHONE_LINE2).toUtf8().constData());
      return 1;
    }
    setups.push_back(clock.nsecsElapsed() / 1e6);
    if (!HangUp(phone)) {
      std::fprintf(stderr, "call %d did not end\n", i + 1);
      return 1;
    }
  }
  std::sort(setups.begin(), setups.end());
  std::printf("call button to answered call: median %.1f ms (min %.1f, max %.1f, %d calls)\n",
              setups[setups.size() / 2], setups.front(), setups.back(), kCalls);

  if (!Dial(phone)) {
    std::fprintf(stderr, "the measured call was not answered\n");
    return 1;
  }
  QElapsedTimer wall;
  const double cpuBefore = CpuSeconds();
  wall.start();
  QTest::qWait(kCpuWindowMs);
  const double cpu = CpuSeconds() - cpuBefore;
  const double elapsed = wall.nsecsElapsed() / 1e9;
  const bool stillInCall = InCall(phone);
  (void)HangUp(phone);
  if (!stillInCall) {
    std::fprintf(stderr, "the measured call ended early\n");
    return 1;
  }
  std::printf("CPU during a %.1f s PCMA call: %.1f %% of one core (%.3f s user+sys)\n", elapsed, 100.0 * cpu / elapsed,
              cpu);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  PrepareBenchEnvironment("call_part_bench", "the softphone page and the SIP engine", "program_bench");
  QApplication app(argc, argv);
  BenchRun run;
  if (!run.Start()) return 1;
  return run.LoggedIn([] {}, [&run] { return RunCalls(run.Service()); });
}
