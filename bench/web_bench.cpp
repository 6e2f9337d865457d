// Prints the time from a news request to the pop-up's page shown, against the
// fake service on loopback, and the resident memory after the first pop-up
// and after fifty have come and gone: the program's own, and with the
// browser's helper processes. Run by hand: build/bench/web_bench
// (QT_QPA_PLATFORM=offscreen, or under a display).
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "bench/program_process.h"
#include "platform/web_browser.h"
#include "session/session_state.h"
#include "tests/support/event_wait.h"
#include "tests/support/fake_service.h"
#include "tests/support/service_ini.h"
#include "web/dial_cdr.h"
#include "web/ui_thread.h"

namespace {

constexpr const char* kFixture = R"({
  "accounts": [{"username": "demo", "password": "demo123", "sip_user": "60001",
                "sip_password": "s1p-demo"}]
})";
constexpr int kPopUps = 50;
constexpr int kWaitMs = 30000;

// The program and every process it started (the browser's helpers).
long ResidentKbWithChildren() {
  const QString self = QString::number(QCoreApplication::applicationPid());
  long total = bench::ResidentKb(getpid());
  for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile stat("/proc/" + pid + "/stat");
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = stat.readAll();
    // After the command's closing parenthesis: state, then the parent's pid.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 1 && fields[1] == self.toLatin1()) total += bench::ResidentKb(pid.toInt());
  }
  return total;
}

double Mb(long kb) { return kb / 1024.0; }

// One pop-up from its request to its end; the page's load time, or -1.
double OnePopUp(QObject& owner, bool realTimers) {
  QElapsedTimer clock;
  clock.start();
  QPointer<CDialCdr> news = CUIThread::Start(owner).News();
  if (!news) return -1;
  if (!realTimers) news->FireTimer(TIMER_NEWS_NAVIGATE);
  const bool shown = kivola::test::WaitInEventLoop(
      [&] { return news && news->m_browser.Control() && news->m_browser.Control()->Loaded(); }, kWaitMs);
  const double ms = clock.nsecsElapsed() / 1e6;
  if (news) news->FireTimer(TIMER_NEWS_CLOSE);
  (void)kivola::test::WaitInEventLoop([&] { return !news; }, kWaitMs);
  return shown ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
  platform::PrepareWebBrowser();
  QApplication app(argc, argv);
  QTemporaryDir folder;
  QDir::setCurrent(folder.path());
  kivola::test::FakeService service;
  if (!service.Start(kFixture) || !kivola::test::WriteServiceIni(QString::fromStdString(service.HttpBase()))) {
    std::fprintf(stderr, "the fake service did not start: %s\n", service.LastError().c_str());
    return 1;
  }
  g_session.sipUser = "60001";
  g_session.sipPassword = "s1p-demo";
  QObject owner;

  // The first, as a user meets it: the browser starts with it, the page
  // loads on the pop-up's own 1 s timer.
  const double first = OnePopUp(owner, true);
  std::printf("news request to first page shown (the pop-up waits %d ms before it asks): %.0f ms\n",
              kNewsNavigateMs, first);
  kivola::test::WaitInEventLoop([] { return false; }, 2000);
  const long ownAfterFirst = bench::ResidentKb(getpid());
  const long allAfterFirst = ResidentKbWithChildren();
  const double second = OnePopUp(owner, true);
  std::printf("news request to page shown, browser already running: %.0f ms\n", second);

  double slowest = 0;
  for (int i = 2; i < kPopUps; ++i) {
    const double ms = OnePopUp(owner, false);
    if (ms < 0) {
      std::fprintf(stderr, "pop-up %d showed no page\n", i + 1);
      return 1;
    }
    slowest = std::max(slowest, ms);
  }
  kivola::test::WaitInEventLoop([] { return false; }, 2000);
  const long ownAfterAll = bench::ResidentKb(getpid());
  const long allAfterAll = ResidentKbWithChildren();
  std::printf("page load of the later pop-ups (navigated at once), slowest: %.0f ms\n", slowest);
  std::printf("resident memory after the first pop-up: %.1f MB (with the browser's processes %.1f MB)\n",
              Mb(ownAfterFirst), Mb(allAfterFirst));
  std::printf("resident memory after %d pop-ups came and went: %.1f MB (%+.1f MB); with the browser's "
              "processes %.1f MB (%+.1f MB)\n",
              kPopUps, Mb(ownAfterAll), Mb(ownAfterAll - ownAfterFirst), Mb(allAfterAll),
              Mb(allAfterAll - allAfterFirst));
  return first < 0 ? 1 : 0;
}
