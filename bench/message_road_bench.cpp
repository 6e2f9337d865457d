// What a service reply costs on its road into the engine: a stream of
// "usermoney" MESSAGEs from a peer on 127.0.0.1 into an engine, taken off the
// socket by the program (belle-sip reads each, the program answers it and
// reports it) and, the anchor in the same run, the same stream read by the
// engine itself (its transactions and chat rooms), as a MESSAGE that comes
// while the engine reads its socket is. The figures are the whole process's
// CPU time per reply and the GUI thread's alone (where the engine runs; the
// sender, the same in both, is on it too), and belle-sip's reading of one
// reply alone.
//
// Run by hand: build/bench/message_road_bench [replies] [rounds]
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sip/linphone_backend.h"
#include "sip/sip_message.h"
#include "tests/sip/engine_probe.h"

namespace {

double CpuSeconds(int who = RUSAGE_SELF) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A peer's socket on 127.0.0.1.
class Peer {
 public:
  Peer() : socket_(socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(socket_, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~Peer() { close(socket_); }
  int port() const { return port_; }
  void SendTo(int port, const std::string& datagram) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    sendto(socket_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  void DropAnswers() const {
    char buffer[4096];
    while (recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT) >= 0) {
    }
  }

 private:
  int socket_;
  int port_ = 0;
};

// A reply as the service writes it, byte for byte.
std::string Reply(int peerPort, int enginePort, int i) {
  const std::string from = "127.0.0.1:" + std::to_string(peerPort);
  const std::string body = "usermoney," + std::to_string(1000 + i) + ".00\r\n";
  const std::string id = "bench" + std::to_string(i) + "x" + std::to_string(peerPort);
  return "MESSAGE sip:70001@127.0.0.1:" + std::to_string(enginePort) + " SIP/2.0\r\n" + "Via: SIP/2.0/UDP " + from +
         ";branch=z9hG4bK" + id + ";rport\r\n" + "From: <sip:tovrelbox@" + from + ">;tag=t" + id + "\r\n" +
         "To: <sip:70001@127.0.0.1:" + std::to_string(enginePort) + ">\r\n" + "Call-ID: " + id + "\r\n" +
         "CSeq: 20 MESSAGE\r\n" + "Max-Forwards: 70\r\n" + "User-Agent: fake-service\r\n" +
         "Content-Type: text/plain\r\n" + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct Figures {
  double cpuUsPerReply = 0;
  double guiCpuUsPerReply = 0;
  double wallUsPerReply = 0;
  bool allReported = false;
};

// `count` replies, 50 in flight, into an engine on one road.
Figures Stream(bool engineReads, int count) {
  siptest::EngineProbe probe;
  const std::unique_ptr<sip::Engine> engine = sip::CreateLinphoneEngine();
  probe.engine = engine.get();
  sip::EngineConfig config;
  config.userAgent = "KIVOLA 20110321";
  config.bindAddress = "127.0.0.1";
  config.useFiles = true;
  config.leaveMessagesToEngine = engineReads;
  int local = -1;
  if (engine->Init(config, &probe) != 0 || engine->AddLocalAccount(true, &local) != 0 || engine->Start() != 0) {
    return {};
  }
  Peer peer;
  const int port = engine->LocalPort();
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

  constexpr int kInFlight = 50;
  QElapsedTimer wall;
  wall.start();
  const double cpu = CpuSeconds();
  const double guiCpu = CpuSeconds(RUSAGE_THREAD);
  int sent = 0;
  while (static_cast<int>(probe.pagers.size()) < count && wall.elapsed() < 600000) {
    while (sent < count && sent - static_cast<int>(probe.pagers.size()) < kInFlight) {
      peer.SendTo(port, Reply(peer.port(), port, sent++));
    }
    // Until the engine has something to say (its timer comes at least
    // every 100 ms): the GUI thread waits as the program's would.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    peer.DropAnswers();
  }
  Figures figures;
  figures.cpuUsPerReply = (CpuSeconds() - cpu) * 1e6 / count;
  figures.guiCpuUsPerReply = (CpuSeconds(RUSAGE_THREAD) - guiCpu) * 1e6 / count;
  figures.wallUsPerReply = wall.nsecsElapsed() / 1e3 / count;
  figures.allReported = static_cast<int>(probe.pagers.size()) >= count;
  engine->Destroy();
  return figures;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int count = argc > 1 ? std::max(100, std::atoi(argv[1])) : 3000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  std::vector<double> ownCpu, ownGui, ownWall, engineCpu, engineGui, engineWall;
  bool all = true;
  for (int round = 0; round < rounds; ++round) {
    const Figures own = Stream(false, count);
    const Figures engine = Stream(true, count);
    all = all && own.allReported && engine.allReported;
    ownCpu.push_back(own.cpuUsPerReply);
    ownGui.push_back(own.guiCpuUsPerReply);
    ownWall.push_back(own.wallUsPerReply);
    engineCpu.push_back(engine.cpuUsPerReply);
    engineGui.push_back(engine.guiCpuUsPerReply);
    engineWall.push_back(engine.wallUsPerReply);
  }
  // belle-sip's reading of one reply, alone.
  const std::string datagram = Reply(5060, 40000, 7);
  constexpr int kParses = 3000;
  const double parseStart = CpuSeconds();
  int read = 0;
  for (int i = 0; i < kParses; ++i) read += sip::SipMessage::Parse(datagram).has_value();
  const double parseUs = (CpuSeconds() - parseStart) * 1e6 / kParses;

  std::printf("service replies into the engine, %d per round, 50 in flight, medians of %d rounds%s\n", count, rounds,
              all ? "" : " (SOME NOT REPORTED)");
  std::printf("  taken by the program:        %.0f us CPU (%.0f us on the GUI thread), %.0f us wall per reply\n",
              Median(ownCpu), Median(ownGui), Median(ownWall));
  std::printf(
      "  anchor, read by the engine:  %.0f us CPU (%.0f us on the GUI thread), %.0f us wall per reply (%.2fx the "
      "program's CPU)\n",
      Median(engineCpu), Median(engineGui), Median(engineWall), Median(engineCpu) / std::max(1.0, Median(ownCpu)));
  std::printf("  belle-sip reading one reply: %.0f us CPU (%d of %d read)\n", parseUs, read, kParses);
  return all ? 0 : 2;
}
