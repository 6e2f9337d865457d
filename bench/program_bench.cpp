// The real program, started as a user starts it and driven through its own
// buttons (the probe presses them), against the fake service on loopback.
// Two programs run side by side: one as built, one iterating its SIP engine
// at the fixed 20 ms period it once had (KIVOLA_ENGINE_ITERATE_MS=20), and
// every figure is measured on both in interleaved runs, beside anchors
// measured in the same run:
//   - resident memory 3 s after login (before the news pop-up), beside an
//     idle command-line client on the same engine (linphonec) plus a bare
//     Qt dialog (target: at most 1.1x), and 35 s after login, once the news
//     pop-up has come and gone (target: at most 1.5x the first);
//   - CPU over the 60 s after login, beside the idle command-line client
//     over the same 60 s (target: at most 1.2x), and over its last 25 s
//     (the pop-up gone);
//   - call button to the INVITE and to the ACK the fake service receives
//     (the service's own clock), medians of several calls, beside a light C
//     SIP agent (baresip) given its dial command (target: INVITE at most 2x);
//   - CPU during a 10 s PCMA call;
//   - replies per second through the SIP engine into the main window, a
//     burst of 50 (target: at least 500/s), and sustained;
//   - resident memory before and after 10,000 replies, once the engine's
//     32 s for retransmissions are past (target: growth at most 1 MB).
// Run by hand: build/bench/program_bench [calls]
#include <QFile>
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
  auto environment = common;
  environment.insert(environment.end(), program.extra.begin(), program.extra.end());
  return bench::StartLoggedIn(program.process, program.folder.path().toStdString(), service.HttpBase(), program.login,
                              "bench1", environment);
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
  FakeService::WaitUntil(
      [&] {
        for (const auto& call : service.Calls()) {
          if (call.user == user && call.id > afterId && !call.raw.value(field).isNull()) found = call.raw;
        }
        return found.has_value();
      },
      10s);
  return found;
}

int LatestCallId(FakeService& service) {
  int latest = 0;
  for (const auto& call : service.Calls()) latest = std::max(latest, call.id);
  return latest;
}

// Presses call; the times from the press to the INVITE and to the ACK the
// service received.
std::optional<std::pair<double, double>> CallToAck(Program& program, FakeService& service, bool hold = false) {
  const auto wait =
      std::chrono::nanoseconds(program.lastCallNs + std::chrono::nanoseconds(kCallGate).count() - bench::NowNs());
  if (wait.count() > 0) std::this_thread::sleep_for(wait);
  const int before = LatestCallId(service);
  program.process.Send(std::string("call ") + kNumber);
  const std::optional<long long> pressed = program.process.WaitForTime("pressed call");
  if (!pressed) return std::nullopt;
  program.lastCallNs = *pressed;
  const std::optional<QJsonObject> call = LatestCall(service, program.sipUser, "acked_monotonic", before);
  if (!call) return std::nullopt;
  const double invite = (call->value("invited_monotonic").toDouble() * 1e9 - *pressed) / 1e6;
  const double ack = (call->value("acked_monotonic").toDouble() * 1e9 - *pressed) / 1e6;
  if (!hold) {
    program.process.Send("hangup");
    program.process.WaitFor("pressed hangup");
    LatestCall(service, program.sipUser, "ended", before);
  }
  return std::make_pair(invite, ack);
}

// Replies pushed by the service as fast as the program takes them; the rate
// on the service's clock, from the first sent to the last answered.
std::optional<double> RepliesPerSecond(Program& program, FakeService& service, int count, int window) {
  QJsonArray bodies;
  for (int i = 0; i < count; ++i) bodies.append(QString("usermoney,%1.00").arg(i % 9000 + 1000));
  const QJsonObject sent =
      service.Control("POST", "send-burst", {{"to_user", program.sipUser}, {"bodies", bodies}, {"window", window}});
  const int id = sent.value("id").toInt();
  QJsonObject burst;
  const bool done = FakeService::WaitUntil(
      [&] {
        burst = service.Control("GET", "bursts?id=" + std::to_string(id));
        return burst.value("answered").toInt() >= count;
      },
      std::chrono::milliseconds(count * 100 + 10000));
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

// The anchors' processes, no Qt programs: started without the probe.
bool StartAnchor(bench::ProgramProcess& process, const std::string& binary, const std::vector<std::string>& arguments,
                 const std::string& folder, const std::vector<std::pair<std::string, std::string>>& environment) {
  return process.Start({binary, arguments, folder, environment, false, true});
}

// The light C SIP agent (baresip, its own text commands on its standard
// input, no sound card: a tone in, nothing out), running like the program.
constexpr const char* kAgentConfig =
    "sip_listen 127.0.0.1:0\n"
    "module_path /usr/lib/baresip/modules\n"
    "module stdio.so\nmodule g711.so\nmodule ausine.so\nmodule aufile.so\n"
    "module_app account.so\nmodule_app menu.so\n"
    "audio_player aufile,/dev/null\naudio_source ausine,440\naudio_alert aufile,/dev/null\n";

bool StartAgent(bench::ProgramProcess& agent, const std::string& folder) {
  QFile config(QString::fromStdString(folder + "/config"));
  QFile accounts(QString::fromStdString(folder + "/accounts"));
  if (!config.open(QIODevice::WriteOnly) || config.write(kAgentConfig) < 0 || !accounts.open(QIODevice::WriteOnly) ||
      accounts.write("<sip:agent@127.0.0.1>;regint=0\n") < 0) {
    return false;
  }
  config.close();
  accounts.close();
  if (!StartAnchor(agent, "/usr/bin/baresip", {"-f", folder}, folder, {{"HOME", folder}})) return false;
  Settle(2s);  // its modules load; the first call is a warm-up anyway
  return true;
}

// One call of the agent: the time from its dial command to the INVITE and
// to the ACK the service received.
std::optional<std::pair<double, double>> AgentCall(bench::ProgramProcess& agent, FakeService& service) {
  const int before = LatestCallId(service);
  const long long dialled = bench::NowNs();
  agent.Send(std::string("/dial sip:") + kNumber + "@127.0.0.1:" + std::to_string(service.SipPort()));
  const std::optional<QJsonObject> call = LatestCall(service, "agent", "acked_monotonic", before);
  if (!call) return std::nullopt;
  const double invite = (call->value("invited_monotonic").toDouble() * 1e9 - dialled) / 1e6;
  const double ack = (call->value("acked_monotonic").toDouble() * 1e9 - dialled) / 1e6;
  agent.Send("/hangup");
  LatestCall(service, "agent", "ended", before);
  return std::make_pair(invite, ack);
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

  const long long loggedInNs = bench::NowNs();
  // The anchors, in processes of their own: an idle command-line client on
  // the same engine (a configuration of its own, nothing under the home),
  // and a bare dialog.
  QTemporaryDir anchorFolder;
  const std::string anchorPath = anchorFolder.path().toStdString();
  {
    QFile config(anchorFolder.filePath("linphonerc"));
    if (!config.open(QIODevice::WriteOnly) || config.write("[sip]\nsip_port=0\nbind_address=127.0.0.1\n") < 0) return 1;
  }
  bench::ProgramProcess client;
  bench::ProgramProcess bare;
  if (!StartAnchor(client, "/usr/bin/linphonec", {"-c", anchorPath + "/linphonerc"}, anchorPath,
                   {{"HOME", anchorPath}}) ||
      !bare.Start({KIVOLA_BARE_DIALOG, {}, anchorPath, common}) || !bare.WaitFor("frame")) {
    std::fprintf(stderr, "the anchors did not start (linphonec: apt-get install linphone-cli)\n");
    return 1;
  }
  const std::vector<double> idleBefore = {now.process.CpuSeconds(), old.process.CpuSeconds(), client.CpuSeconds()};
  const auto since = [&](double seconds) {
    const auto due = std::chrono::nanoseconds(loggedInNs + static_cast<long long>(seconds * 1e9) - bench::NowNs());
    if (due.count() > 0) std::this_thread::sleep_for(due);
  };
  since(3);
  const long firstKb = now.process.ResidentKb();
  const long anchorKb = client.ResidentKb() + bare.ResidentKb();
  std::printf(
      "resident memory 3 s after login: as built %.1f MB, fixed 20 ms %.1f MB; the command-line client "
      "%.1f MB plus a bare dialog %.1f MB = %.1f MB (as built: %.2fx; target <= 1.1x, under 100 MB)\n",
      Mb(firstKb), Mb(old.process.ResidentKb()), Mb(client.ResidentKb()), Mb(bare.ResidentKb()), Mb(anchorKb),
      static_cast<double>(firstKb) / anchorKb);
  bare.Stop();
  since(35);
  const long laterKb = now.process.ResidentKb();
  std::printf(
      "resident memory 35 s after login (the news pop-up came and went): as built %.1f MB: %.2fx the "
      "memory before it (target <= 1.5x)\n",
      Mb(laterKb), static_cast<double>(laterKb) / firstKb);
  // From here on nothing is left of the login's own work: the idle program.
  const long long quietStart = bench::NowNs();
  const std::vector<double> quietBefore = {now.process.CpuSeconds(), old.process.CpuSeconds(), client.CpuSeconds()};
  const long long idleStart = loggedInNs;
  since(60);
  const double idleSeconds = (bench::NowNs() - idleStart) / 1e9;
  const double nowIdle = 100.0 * (now.process.CpuSeconds() - idleBefore[0]) / idleSeconds;
  const double oldIdle = 100.0 * (old.process.CpuSeconds() - idleBefore[1]) / idleSeconds;
  const double clientIdle = 100.0 * (client.CpuSeconds() - idleBefore[2]) / idleSeconds;
  std::printf(
      "CPU over the 60 s after login: as built %.2f %%, fixed 20 ms %.2f %%, the idle command-line client "
      "%.2f %% of one core (as built: %.2fx; target <= 1.2x)\n",
      nowIdle, oldIdle, clientIdle, nowIdle / clientIdle);
  const double quietSeconds = (bench::NowNs() - quietStart) / 1e9;
  const auto quietCpu = [&](double nowSeconds, size_t which) {
    return 100.0 * (nowSeconds - quietBefore[which]) / quietSeconds;
  };
  const double nowQuiet = quietCpu(now.process.CpuSeconds(), 0);
  const double clientQuiet = quietCpu(client.CpuSeconds(), 2);
  std::printf(
      "CPU from 35 to 60 s after login (the pop-up gone): as built %.2f %%, fixed 20 ms %.2f %%, the idle "
      "command-line client %.2f %% of one core (as built: %.2fx)\n",
      nowQuiet, quietCpu(old.process.CpuSeconds(), 1), clientQuiet, nowQuiet / clientQuiet);
  client.Stop();

  std::vector<double> invites[2];
  std::vector<double> setups[2];
  std::vector<double> agentInvites;
  std::vector<double> agentAcks;
  QTemporaryDir agentFolder;
  bench::ProgramProcess agent;
  if (!StartAgent(agent, agentFolder.path().toStdString())) {
    std::fprintf(stderr, "the light SIP agent did not start (apt-get install baresip-core)\n");
    return 1;
  }
  for (int round = 0; round < calls; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      Program& program = *both[(turn + round) % 2];
      const auto times = CallToAck(program, service);
      if (!times) {
        std::fprintf(stderr, "%s: call %d got no ACK\n", program.label, round + 1);
        return 1;
      }
      invites[&program == &now ? 0 : 1].push_back(times->first);
      setups[&program == &now ? 0 : 1].push_back(times->second);
    }
    const auto agentTimes = AgentCall(agent, service);
    if (!agentTimes) {
      std::fprintf(stderr, "the light SIP agent got no ACK\n");
      return 1;
    }
    agentInvites.push_back(agentTimes->first);
    agentAcks.push_back(agentTimes->second);
  }
  agent.Stop();
  const double nowInvite = bench::Median(invites[0]);
  const double agentInvite = bench::Median(agentInvites);
  std::printf(
      "call button to INVITE:        as built %.1f ms, fixed 20 ms %.1f ms; the light agent's dial to INVITE %.1f ms "
      "(as built: %.2fx; target <= 2x; medians of %d calls)\n",
      nowInvite, bench::Median(invites[1]), agentInvite, nowInvite / agentInvite, calls);
  const double nowMs = bench::Median(setups[0]);
  const double oldMs = bench::Median(setups[1]);
  std::printf(
      "call button to ACK:           as built %.1f ms, fixed 20 ms %.1f ms: %.2fx (target <= 0.5x); the light "
      "agent's dial to ACK %.1f ms (as built: %.2fx; medians of %d calls; min %.1f / %.1f)\n",
      nowMs, oldMs, nowMs / oldMs, bench::Median(agentAcks), nowMs / bench::Median(agentAcks), calls,
      *std::min_element(setups[0].begin(), setups[0].end()), *std::min_element(setups[1].begin(), setups[1].end()));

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
  std::printf(
      "replies into the main window, bursts of 50: as built %.0f/s (50 in %.0f ms), fixed 20 ms %.0f/s "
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
  std::printf(
      "resident memory over 10,000 replies: %.1f MB before, %.1f MB right after, %.1f MB a minute later "
      "(the engine's 32 s for retransmissions past): %+.2f MB (target <= +1 MB)\n",
      Mb(before), Mb(right), Mb(after), Mb(after - before));
  const std::optional<double> oldSustained = RepliesPerSecond(old, service, 1000, 20);
  if (oldSustained) std::printf("1,000 replies, 20 in flight:  fixed 20 ms %.0f/s\n", *oldSustained);
  return 0;
}
