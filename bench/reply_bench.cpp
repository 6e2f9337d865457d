// Replies on their real path: the fake service pushes "usermoney" replies at
// a steady rate, whether or not the receiver keeps up, as a service pushing
// reports does, into the program started as a user starts it and logged in
// (its SIP socket, its engine, its sender check, its dispatcher, its main
// window). The service's clock tells when each went out and when it was
// answered; a reply the kernel dropped is sent again by the service and
// answered late, one that is never answered within 64 x T1 is lost. The last
// balance must be the one the main window shows: the replies reached it in
// order. Two streams: 10 s right after the login, while the news pop-up
// opens its browser (the GUI thread, where the engine runs, is held
// meanwhile), then the sustained one (300/s for 60 s unless told otherwise).
//
// The anchor, in the same run: a light SIP agent (sipp) answering the same
// sustained stream on the same loopback, which is what the sender, the wire
// and the measuring give by themselves.
//
// Run by hand: build/bench/reply_bench [seconds] [rate]
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "bench/program_process.h"
#include "tests/support/fake_service.h"

namespace {

using kivola::test::FakeService;
using namespace std::chrono_literals;

constexpr const char* kFixture = R"({"accounts":[
  {"username":"bench","password":"bench1","sip_user":"70001","sip_password":"pw-bench","balance":"12.5"}]})";

struct Figures {
  int count = 0;
  int answered = 0;
  int ok = 0;
  int neverAnswered = 0;
  int sentAgain = 0;
  double p50Ms = 0;
  double p99Ms = 0;
  double maxMs = 0;
  double slowestAtS = 0;  // when the slowest one went out, from the first
  double rate = 0;        // answered per second, first sent to last answered
};

std::string Balance(int i) { return std::to_string(1000 + i) + ".00"; }

// Streams `count` replies at `rate` to the registered user, or to an agent
// at `target`, and waits until every one has its final answer or was given up.
std::optional<Figures> Stream(FakeService& service, int count, double rate, const std::string& target = {}) {
  QJsonArray bodies;
  for (int i = 0; i < count; ++i) bodies.append(QString::fromStdString("usermoney," + Balance(i)));
  QJsonObject request{{"to_user", "70001"}, {"bodies", bodies}, {"rate", rate}};
  if (!target.empty()) request.insert("target", QString::fromStdString(target));
  const int id = service.Control("POST", "send-stream", request).value("id").toInt();
  QJsonObject summary;
  // Every one is answered or given up 32 s after it went out.
  const bool done = FakeService::WaitUntil(
      [&] {
        summary = service.Control("GET", "streams?id=" + std::to_string(id));
        return summary.value("done").toBool();
      },
      std::chrono::milliseconds(static_cast<int>(count / rate * 1000) + 60000));
  if (!done) return std::nullopt;
  Figures figures;
  figures.count = summary.value("count").toInt();
  figures.answered = summary.value("answered").toInt();
  figures.ok = summary.value("ok").toInt();
  figures.neverAnswered = summary.value("never_answered").toInt();
  figures.sentAgain = summary.value("retransmitted").toInt();
  figures.p50Ms = summary.value("p50").toDouble() * 1000;
  figures.p99Ms = summary.value("p99").toDouble() * 1000;
  figures.maxMs = summary.value("max").toDouble() * 1000;
  figures.slowestAtS = summary.value("slowest_sent").toDouble() - summary.value("first_sent").toDouble();
  const double span = summary.value("last_answered").toDouble() - summary.value("first_sent").toDouble();
  figures.rate = span > 0 ? figures.answered / span : 0;
  return figures;
}

void Print(const char* who, const Figures& f) {
  std::printf(
      "%s: %d sent, %d answered (%d with 200), %d never answered, %d sent again; "
      "p50 %.1f ms, p99 %.1f ms, max %.1f ms (sent %.1f s in); %.0f/s answered\n",
      who, f.count, f.answered, f.ok, f.neverAnswered, f.sentAgain, f.p50Ms, f.p99Ms, f.maxMs, f.slowestAtS, f.rate);
}

// A UDP port on 127.0.0.1 that was free a moment ago.
int FreeUdpPort() {
  const int probe = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  const bool bound = bind(probe, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                     getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  close(probe);
  return bound ? ntohs(address.sin_port) : 0;
}

// sipp answering every MESSAGE with 200 on a port of its own.
class LightAgent {
 public:
  bool Start() {
    const QString scenario = folder_.filePath("answer.xml");
    QFile file(scenario);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(R"(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="answer messages">
  <recv request="MESSAGE" />
  <send>
    <![CDATA[
SIP/2.0 200 OK
[last_Via:]
[last_From:]
[last_To:];tag=[pid]m[call_number]
[last_Call-ID:]
[last_CSeq:]
Content-Length: 0

    ]]>
  </send>
</scenario>
)");
    file.close();
    process_.setProgram("sipp");
    process_.setArguments({"-sf", scenario, "-i", "127.0.0.1", "-p", QString::number(port_), "-nostdin", "-trace_err",
                           "-error_file", folder_.filePath("errors.log")});
    process_.setWorkingDirectory(folder_.path());
    process_.start();
    return process_.waitForStarted(10000);
  }
  ~LightAgent() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  QTemporaryDir folder_;
  QProcess process_;
  int port_ = FreeUdpPort();
};

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  const double rate = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 300.0;
  const int count = static_cast<int>(seconds * rate);
  FakeService service;
  if (!service.Start(kFixture)) {
    std::fprintf(stderr, "the fake service did not start: %s\n", service.LastError().c_str());
    return 1;
  }
  QTemporaryDir home;
  QTemporaryDir runtime;
  QTemporaryDir folder;
  bench::ProgramProcess program;
  if (!bench::StartLoggedIn(program, folder.path().toStdString(), service.HttpBase(), "bench", "bench1",
                            {{"HOME", home.path().toStdString()},
                             {"XDG_RUNTIME_DIR", runtime.path().toStdString()},
                             {"QT_QPA_PLATFORM", "offscreen"},
                             {"KIVOLA_SIP_BIND", "127.0.0.1"}})) {
    std::fprintf(stderr, "the program did not log in\n");
    return 1;
  }
  // Right after the login: the news pop-up comes 5 s after the main window.
  const std::optional<Figures> early = Stream(service, static_cast<int>(10 * rate), rate);
  const std::optional<Figures> measured = early ? Stream(service, count, rate) : std::nullopt;
  if (!measured) {
    std::fprintf(stderr, "a stream into the program did not end\n");
    return 1;
  }
  program.Send("text dialog_main 1014");
  const std::optional<std::string> shown = program.WaitFor("text");
  const std::string last = Balance(count - 1);
  const bool inOrder = shown && shown->find(last) != std::string::npos;

  LightAgent agent;
  std::optional<Figures> anchor;
  if (agent.Start()) {
    std::this_thread::sleep_for(1s);  // sipp binds its port
    anchor = Stream(service, count, rate, agent.Address());
  }

  std::printf("replies at %.0f/s into the program's main window (target: none lost, p99 < 500 ms)\n", rate);
  Print("  the program, 10 s from the login on (the news pop-up opens)", *early);
  std::printf("  sustained, %d s:\n", seconds);
  Print("  the program", *measured);
  std::printf("  the main window shows the last balance %s: %s\n", last.c_str(),
              inOrder ? "yes (in order)" : ("no, \"" + shown.value_or("") + "\"").c_str());
  if (anchor) {
    Print("  anchor, a light SIP agent (sipp), same stream", *anchor);
  } else {
    std::printf("  anchor: sipp did not answer the stream\n");
  }
  return measured->neverAnswered == 0 && early->neverAnswered == 0 && inOrder ? 0 : 2;
}
