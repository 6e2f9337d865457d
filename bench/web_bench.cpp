// The news pop-ups of the real program, started as a user starts it and
// logged in against the fake service: the time from the main window to the
// first news page shown (the main window asks for the pop-up after 5 s, the
// pop-up for its page 1 s later), the program's resident memory before the
// first pop-up, while it shows (also with the browser's helper processes)
// and 35 s after login once it has gone (target: at most 1.5x the memory
// before it), and after ten more pop-ups opened by the service's "psad"
// have come and gone. Run by hand: build/bench/web_bench (offscreen, or
// KIVOLA_BENCH_X=1 under Xvfb with a window manager).
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "bench/program_process.h"
#include "tests/support/fake_service.h"

namespace {

using kivola::test::FakeService;
using namespace std::chrono_literals;

constexpr const char* kFixture = R"({"accounts":[
  {"username":"bench","password":"bench1","sip_user":"70001","sip_password":"pw-bench","balance":"12.5"}]})";
constexpr int kMorePopUps = 10;

double Mb(long kb) { return kb / 1024.0; }

// The resident memory of `pid`'s children and theirs (the browser's helpers).
long DescendantsKb(pid_t pid) {
  long total = 0;
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile stat("/proc/" + entry + "/stat");
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = stat.readAll();
    // After the command's closing parenthesis: state, then the parent's pid.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 1 && fields[1].toInt() == pid) {
      total += bench::ResidentKb(entry.toInt()) + DescendantsKb(entry.toInt());
    }
  }
  return total;
}

// Of a process's resident memory, how much is its own (heap, stacks) and
// how much pages of its files (libraries) read in: KB.
std::pair<long, long> AnonymousAndFileKb(pid_t pid) {
  QFile rollup("/proc/" + QString::number(pid) + "/smaps_rollup");
  long rss = 0;
  long anonymous = 0;
  if (rollup.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : rollup.readAll().split('\n')) {
      const QList<QByteArray> fields = line.simplified().split(' ');
      if (fields.size() < 2) continue;
      if (fields[0] == "Rss:") rss = fields[1].toLong();
      if (fields[0] == "Anonymous:") anonymous = fields[1].toLong();
    }
  }
  return {anonymous, rss - anonymous};
}

void SleepUntil(long long ns) {
  const auto due = std::chrono::nanoseconds(ns - bench::NowNs());
  if (due.count() > 0) std::this_thread::sleep_for(due);
}

}  // namespace

int main() {
  FakeService service;
  if (!service.Start(kFixture)) {
    std::fprintf(stderr, "the fake service did not start: %s\n", service.LastError().c_str());
    return 1;
  }
  QTemporaryDir home;
  QTemporaryDir runtime;
  QTemporaryDir folder;
  std::vector<std::pair<std::string, std::string>> environment = {
      {"HOME", home.path().toStdString()},
      {"XDG_RUNTIME_DIR", runtime.path().toStdString()},
      {"KIVOLA_SIP_BIND", "127.0.0.1"},
  };
  bench::XServer x;
  const bool onX = std::getenv("KIVOLA_BENCH_X") != nullptr;
  if (onX && !x.Start()) return 1;
  environment.emplace_back("QT_QPA_PLATFORM", onX ? "xcb" : "offscreen");
  if (onX) environment.emplace_back("DISPLAY", x.Display());
  if (!bench::PrepareRunFolder(folder.path().toStdString(), service.HttpBase())) return 1;

  bench::ProgramProcess program;
  if (!program.Start({bench::ProgramPath(), {}, folder.path().toStdString(), environment}) ||
      !program.WaitFor("frame")) {
    std::fprintf(stderr, "the program did not start\n");
    return 1;
  }
  program.Send("login bench bench1");
  program.Send("wait-main");
  const std::optional<long long> main = program.WaitForTime("main", 30s);
  if (!main) {
    std::fprintf(stderr, "the program did not log in\n");
    return 1;
  }
  SleepUntil(*main + 4'000'000'000LL);
  const long beforeKb = program.ResidentKb();
  const auto beforeParts = AnonymousAndFileKb(program.Pid());
  const std::optional<long long> page = program.WaitForTime("page", 60s);
  if (!page) {
    std::fprintf(stderr, "the news pop-up showed no page\n");
    return 1;
  }
  std::this_thread::sleep_for(2s);
  const long showingKb = program.ResidentKb();
  const long helpersKb = DescendantsKb(program.Pid());
  std::printf("main window to the first news page shown: %.0f ms (of which the program's own waits are 6000 ms)\n",
              (*page - *main) / 1e6);
  SleepUntil(*main + 35'000'000'000LL);
  const long goneKb = program.ResidentKb();
  const auto goneParts = AnonymousAndFileKb(program.Pid());
  std::printf(
      "resident memory before the first pop-up %.1f MB; while it shows %.1f MB (with the browser's "
      "processes %.1f MB); 35 s after login, the pop-up gone, %.1f MB: %.2fx the memory before it "
      "(target <= 1.5x)\n",
      Mb(beforeKb), Mb(showingKb), Mb(showingKb + helpersKb), Mb(goneKb), static_cast<double>(goneKb) / beforeKb);
  std::printf("  of which heap and stacks %.1f MB -> %.1f MB, pages of libraries and files %.1f MB -> %.1f MB\n",
              Mb(beforeParts.first), Mb(goneParts.first), Mb(beforeParts.second), Mb(goneParts.second));

  // Ten more, one a second, as the service's "psad" asks.
  QJsonArray bodies;
  for (int i = 0; i < kMorePopUps; ++i) bodies.append(QStringLiteral("psad"));
  for (int i = 0; i < kMorePopUps; ++i) {
    service.Control("POST", "send-burst", {{"to_user", "70001"}, {"bodies", QJsonArray{bodies[i]}}, {"window", 1}});
    if (!program.WaitForTime("page", 60s)) {
      std::fprintf(stderr, "pop-up %d showed no page\n", i + 2);
      return 1;
    }
  }
  // Each closes 15 s after its slide.
  std::this_thread::sleep_for(25s);
  const long afterKb = program.ResidentKb();
  std::printf("resident memory after %d more pop-ups came and went: %.1f MB (%+.1f MB against 35 s after login)\n",
              kMorePopUps, Mb(afterKb), Mb(afterKb - goneKb));
  return 0;
}
