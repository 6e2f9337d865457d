#include "tests/sip/sipp_peer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QUdpSocket>

#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace siptest {
namespace {

QString ScenarioPath(const std::string& name) {
  return QStringLiteral(KIVOLA_SIP_SCENARIOS) + "/" + QString::fromStdString(name);
}

// The local ports of the UDP sockets that process `pid` holds.
std::set<int> UdpPortsHeldBy(qint64 pid) {
  // The process's sockets by inode, from its open files...
  std::set<std::string> inodes;
  const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
  for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
    char target[64] = {};
    const QByteArray path = (fds + "/" + fd).toLocal8Bit();
    const ssize_t length = ::readlink(path.constData(), target, sizeof target - 1);
    const std::string link(target, length > 0 ? static_cast<size_t>(length) : 0);
    if (link.rfind("socket:[", 0) == 0 && link.back() == ']') inodes.insert(link.substr(8, link.size() - 9));
  }
  // ...and the UDP sockets' local ports by inode, from the kernel's table
  // ("sl local_address rem_address st ... inode"; a port in hexadecimal).
  // Read as a stream: the table is no file of a known size.
  std::set<int> ports;
  std::ifstream table("/proc/net/udp");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    const std::size_t colon = local.find(':');
    if (!fields || colon == std::string::npos || !inodes.count(inode)) continue;
    ports.insert(std::stoi(local.substr(colon + 1), nullptr, 16));
  }
  return ports;
}

}  // namespace

int FreeUdpPort() {
  QUdpSocket socket;
  if (!socket.bind(QHostAddress::LocalHost, 0)) return 0;
  return socket.localPort();
}

bool PumpUntil(const std::function<bool()>& done, int maxMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > maxMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(2);
  }
  return true;
}

void PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

SippPeer::SippPeer(const std::string& scenario, const std::string& remote, int calls,
                   const std::vector<std::string>& extraArgs) {
  // sipp binds three UDP ports: its SIP port, and an audio and a video echo
  // port two apart. It finds free media ports itself, searching up from
  // 6000, so only the SIP port is ours to give. That port was free when it
  // was picked, but any process may bind it before sipp does, and sipp then
  // ends at once with "Unable to bind main socket". So a start counts only
  // once sipp itself holds the port, and a sipp that could not bind it is
  // started again on another.
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    port_ = FreeUdpPort();
    QStringList args = {"-sf",
                        ScenarioPath(scenario),
                        "-i",
                        "127.0.0.1",
                        "-p",
                        QString::number(port_),
                        "-m",
                        QString::number(calls),
                        "-nostdin",
                        "-trace_msg",
                        "-message_file",
                        dir_.filePath("messages.log"),
                        "-trace_err",
                        "-error_file",
                        dir_.filePath("errors.log"),
                        "-timeout",
                        "60",
                        "-timeout_error"};
    for (const std::string& arg : extraArgs) args << QString::fromStdString(arg);
    if (!remote.empty()) args << QString::fromStdString(remote);
    process_.setWorkingDirectory(dir_.path());
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(dir_.filePath("stderr.log"));
    process_.start("sipp", args);
    if (!process_.waitForStarted(kBindWaitMs)) return;
    const Bound bound = WaitUntilBound();
    if (bound == Bound::Holds) {
      started_ = true;
      return;
    }
    // A sipp that ran its scenario to the end before it was seen holding
    // the port did start; one that ended for another reason says why.
    if (bound == Bound::Ended && Errors().find("Unable to bind") == std::string::npos) {
      started_ = true;
      return;
    }
    process_.kill();
    process_.waitForFinished(3000);
  }
}

SippPeer::Bound SippPeer::WaitUntilBound() {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < kBindWaitMs) {
    if (UdpPortsHeldBy(process_.processId()).count(port_)) return Bound::Holds;
    if (process_.waitForFinished(5)) return Bound::Ended;
  }
  return Bound::TimedOut;
}

SippPeer::~SippPeer() {
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished(3000);
  }
}

bool SippPeer::WaitForSuccess(int maxMs) {
  if (!started_) return false;
  const bool ended = PumpUntil([this] { return process_.state() == QProcess::NotRunning; }, maxMs);
  return ended && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}

std::string SippPeer::Errors() const {
  std::string text;
  for (const char* name : {"errors.log", "stderr.log"}) {
    QFile file(dir_.filePath(name));
    if (file.open(QIODevice::ReadOnly)) text += file.readAll().toStdString();
  }
  return text;
}

std::string SippPeer::Messages() const {
  QFile file(dir_.filePath("messages.log"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace siptest
