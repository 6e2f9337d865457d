// The real program, started as a user starts it and driven through its own
// buttons (the probe presses them), against the fake service on loopback.
// Two programs run side by side: one as built, one iterating its SIP engine
// at the fixed 20 ms period it once had (KIVOLA_ENGINE_ITERATE_MS=20), and
// every figure is measured on both in interleaved runs:
//   - resident memory after login, beside an idle engine plus a bare dialog;
//   - CPU when idle after login;
//   - call button to the ACK the fake service receives (the service's own
//     clock), median of several calls (target: at most half the old figure);
//   - CPU during a 10 s PCMA call;
//   - replies per second through the SIP engine into the main window, a
//     burst of 50 (target: at least 500/s), and sustained;
//   - resident memory before and after 10,000 replies, once the engine's
//     32 s for retransmissions are past (target: growth at most 1 MB).
// Run by hand: build/bench/program_bench [calls]
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/program_process.h"
#include "tests/support/fake_service.h"

namespace {

using kivola::test::FakeService;
using namespace std::chrono_literals;

// A number starting with 0 is called with PCMA; the fake service answers it
// at once, with an echo.
constexpr const char* kNumber = "01012345678";
// The softphone page refuses a new call within 10 s of the last one.
constexpr auto kCallGate = 10500ms;

constexpr const char* kFixture = R"({"accounts":[
  {"username":"bench","password":"bench1","sip_user":"70001","sip_password":"pw-bench","balance":"12.5"},
  {"username":"oldbench","password":"bench1","sip_user":"70002","sip_password":"pw-old","balance":"12.5"}]})";

struct Program {
  const char* label;
  const char* login;
  const char* sipUser;
  std::vector<std::pair<std::string, std::string>> extra;
  QTemporaryDir folder;
  bench::ProgramProcess process;
  long long lastCallNs = 0;
};

double Mb(long kb) { return kb / 1024.0; }

void Settle(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

bool StartProgram(Program& program, const FakeService& service,
                  const std::vector<std::pair<std::string, std::string>>& common) {
  if (!bench::PrepareRunFolder(program.folder.path().toStdString(), service.HttpBase())) return false;
  auto environment = common;
  environment.insert(environment.end(), program.extra.begin(), program.extra.end());
  if (!program.process.Start({bench::ProgramPath(), {}, program.folder.path().toStdString(), environment})) return false;
  if (!program.process.WaitFor("frame")) return false;
  program.process.Send(std::string("login ") + program.login + " bench1");
  if (!program.process.WaitFor("pressed login")) return false;
  program.process.Send("wait-main");
  return program.process.WaitFor("main", 20s).has_value();
}

double CpuPercent(const std::vector<Program*>& programs, std::vector<double>* percents, std::chrono::seconds window) {
  std::vector<double> before;
  for (Program* program : programs) before.push_back(program->process.CpuSeconds());
  const long long start = bench::NowNs();
  Settle(window);
  const double elapsed = (bench::NowNs() - start) / 1e9;
  for (size_t i = 0; i < programs.size(); ++i) {
    percents->push_back(100.0 * (programs[i]->process.CpuSeconds() - before[i]) / elapsed);
  }
  return elapsed;
}

// The fake service's record of the latest call of `user`, once it holds `field`.
std::optional<QJsonObject> LatestCall(FakeService& service, const char* user, const char* field, int afterId) {
  std::optional<QJsonObject> found;
  FakeService::WaitUntil([&] {
    for (const auto& call : service.Calls()) {
      if (call.user == user && call.id > afterId && !call.raw.value(field).isNull()) found = call.raw;
    }
    return found.has_value();
  }, 10s);
  return found;
}

int LatestCallId(FakeService& service) {
  int latest = 0;
  for (const auto& call : service.Calls()) latest = std::max(latest, call.id);
  return latest;
}

// Presses call; the time from the press to the ACK the service received.
std::optional<double> CallToAck(Program& program, FakeService& service, bool hold = false) {
  const auto wait = std::chrono::nanoseconds(program.lastCallNs + std::chrono::nanoseconds(kCallGate).count() - bench::NowNs());
  if (wait.count() > 0) std::this_thread::sleep_for(wait);
  const int before = LatestCallId(service);
  program.process.Send(std::string("call ") + kNumber);
  const std::optional<long long> pressed = program.process.WaitForTime("pressed call");
  if (!pressed) return std::nullopt;
  program.lastCallNs = *pressed;
  const std::optional<QJsonObject> call = LatestCall(service, program.sipUser, "acked_monotonic", before);
  if (!call) return std::nullopt;
  const double ms = (call->value("acked_monotonic").toDouble() * 1e9 - *pressed) / 1e6;
  if (!hold) {
    program.process.Send("hangup");
    program.process.WaitFor("pressed hangup");
    LatestCall(service, program.sipUser, "ended", before);
  }
  return ms;
}

// Replies pushed by the service as fast as the program takes them; the rate
// on the service's clock, from the first sent to the last answered.
std::optional<double> RepliesPerSecond(Program& program, FakeService& service, int count, int window) {
  QJsonArray bodies;
  for (int i = 0; i < count; ++i) bodies.append(QString("usermoney,%1.00").arg(i % 9000 + 1000));
  const QJsonObject sent = service.Control("POST", "send-burst",
                                           {{"to_user", program.sipUser}, {"bodies", bodies}, {"window", window}});
  const int id = sent.value("id").toInt();
  QJsonObject burst;
  const bool done = FakeService::WaitUntil([&] {
    burst = service.Control("GET", "bursts?id=" + std::to_string(id));
    return burst.value("answered").toInt() >= count;
  }, std::chrono::milliseconds(count * 100 + 10000));
  if (!done || burst.value("ok").toInt() != count) return std::nullopt;
  // Into the window: the last reply's balance is on the main window.
  program.process.Send("text dialog_main 1014");
  const std::optional<std::string> shown = program.process.WaitFor("text");
  const std::string last = QString("%1.00").arg((count - 1) % 9000 + 1000).toStdString();
  if (!shown || shown->find(last) == std::string::npos) {
    std::fprintf(stderr, "%s: the main window shows \"%s\", not the last balance %s\n", program.label,
                 shown.value_or("").c_str(), last.c_str());
    return std::nullopt;
  }
  return count / (burst.value("last_answered").toDouble() - burst.value("first_sent").toDouble());
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  FakeService service;
  if (!service.Start(kFixture)) {
    std::fprintf(stderr, "the fake service did not start: %s\n", service.LastError().c_str());
    return 1;
  }
  const bench::ProgramHome home;
  const bench::ProgramHome::Environment common = home.Settings();
  Program now{"as built", "bench", "70001", {}, {}, {}, 0};
  Program old{"fixed 20 ms", "oldbench", "70002", {{"KIVOLA_ENGINE_ITERATE_MS", "20"}}, {}, {}, 0};
  std::vector<Program*> both = {&now, &old};
  // Each its own runtime folder: two instances of one user would refuse.
  QTemporaryDir oldRuntime;
  old.extra.emplace_back("XDG_RUNTIME_DIR", oldRuntime.path().toStdString());
  for (Program* program : both) {
    if (!StartProgram(*program, service, common)) {
      std::fprintf(stderr, "%s: the program did not log in\n", program->label);
      return 1;
    }
  }

  // The anchor: an idle engine plus a bare dialog, in a process of its own.
  QTemporaryDir anchorFolder;
  bench::ProgramProcess anchor;
  if (!anchor.Start({KIVOLA_BARE_DIALOG, {"--engine"}, anchorFolder.path().toStdString(), common}) ||
      !anchor.WaitFor("frame")) {
    std::fprintf(stderr, "the bare dialog did not start\n");
    return 1;
  }
  Settle(3s);
  std::printf("resident memory after login:  as built %.1f MB, fixed 20 ms %.1f MB; "
              "an idle engine plus a bare dialog %.1f MB (as built: %.2fx; target <= 100 MB)\n",
              Mb(now.process.ResidentKb()), Mb(old.process.ResidentKb()), Mb(anchor.ResidentKb()),
              static_cast<double>(now.process.ResidentKb()) / anchor.ResidentKb());
  anchor.Stop();

  std::vector<double> idle;
  const double window = CpuPercent(both, &idle, 10s);
  std::printf("CPU when idle after login:    as built %.2f %%, fixed 20 ms %.2f %% of one core (%.0f s)\n", idle[0],
              idle[1], window);

  std::vector<double> setups[2];
  for (int round = 0; round < calls; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      Program& program = *both[(turn + round) % 2];
      const std::optional<double> ms = CallToAck(program, service);
      if (!ms) {
        std::fprintf(stderr, "%s: call %d got no ACK\n", program.label, round + 1);
        return 1;
      }
      setups[&program == &now ? 0 : 1].push_back(*ms);
    }
  }
  const double nowMs = bench::Median(setups[0]);
  const double oldMs = bench::Median(setups[1]);
  std::printf("call button to ACK:           as built %.1f ms, fixed 20 ms %.1f ms: %.2fx (target <= 0.5x; "
              "medians of %d calls; min %.1f / %.1f)\n",
              nowMs, oldMs, nowMs / oldMs, calls, *std::min_element(setups[0].begin(), setups[0].end()),
              *std::min_element(setups[1].begin(), setups[1].end()));

  // Both programs in a call at once, each measured over the same 10 s.
  for (Program* program : both) {
    if (!CallToAck(*program, service, true)) {
      std::fprintf(stderr, "%s: the measured call got no ACK\n", program->label);
      return 1;
    }
  }
  std::vector<double> inCall;
  CpuPercent(both, &inCall, 10s);
  for (Program* program : both) {
    program->process.Send("hangup");
    program->process.WaitFor("pressed hangup");
  }
  std::printf("CPU during a 10 s PCMA call:  as built %.2f %%, fixed 20 ms %.2f %% of one core (target < 5 %%)\n",
              inCall[0], inCall[1]);
  Settle(1s);

  std::vector<double> bursts[2];
  for (int round = 0; round < 5; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      Program& program = *both[(turn + round) % 2];
      const std::optional<double> rate = RepliesPerSecond(program, service, 50, 50);
      if (!rate) {
        std::fprintf(stderr, "%s: a burst of replies was not taken in\n", program.label);
        return 1;
      }
      bursts[&program == &now ? 0 : 1].push_back(*rate);
    }
  }
  std::printf("replies into the main window, bursts of 50: as built %.0f/s (50 in %.0f ms), fixed 20 ms %.0f/s "
              "(target >= 500/s; medians of 5)\n",
              bench::Median(bursts[0]), 50000.0 / bench::Median(bursts[0]), bench::Median(bursts[1]));

  Settle(2s);
  const long before = now.process.ResidentKb();
  const std::optional<double> sustained = RepliesPerSecond(now, service, 10000, 20);
  if (!sustained) {
    std::fprintf(stderr, "10,000 replies were not taken in\n");
    return 1;
  }
  const long right = now.process.ResidentKb();
  // The engine keeps each answered request 32 s for retransmissions, and
  // gives their heap back 34 s after the last request (the service pings
  // every 21 s).
  Settle(60s);
  const long after = now.process.ResidentKb();
  std::printf("10,000 replies, 20 in flight: as built %.0f/s\n", *sustained);
  std::printf("resident memory over 10,000 replies: %.1f MB before, %.1f MB right after, %.1f MB a minute later "
              "(the engine's 32 s for retransmissions past): %+.2f MB (target <= +1 MB)\n",
              Mb(before), Mb(right), Mb(after), Mb(after - before));
  const std::optional<double> oldSustained = RepliesPerSecond(old, service, 1000, 20);
  if (oldSustained) std::printf("1,000 replies, 20 in flight:  fixed 20 ms %.0f/s\n", *oldSustained);
  return 0;
}
