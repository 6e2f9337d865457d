#include "tests/sip/sipp_peer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QUdpSocket>

#include <functional>

namespace siptest {
namespace {

QString ScenarioPath(const std::string& name) {
  return QStringLiteral(KIVOLA_SIP_SCENARIOS) + "/" + QString::fromStdString(name);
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
  port_ = FreeUdpPort();
  QStringList args = {"-sf", ScenarioPath(scenario), "-i", "127.0.0.1", "-p", QString::number(port_),
                      "-m", QString::number(calls), "-nostdin", "-trace_msg",
                      "-message_file", dir_.filePath("messages.log"), "-trace_err",
                      "-error_file", dir_.filePath("errors.log"), "-timeout", "60", "-timeout_error",
                      "-mp", QString::number(FreeUdpPort())};
  for (const std::string& arg : extraArgs) args << QString::fromStdString(arg);
  if (!remote.empty()) args << QString::fromStdString(remote);
  process_.setWorkingDirectory(dir_.path());
  process_.setStandardOutputFile(QProcess::nullDevice());
  process_.setStandardErrorFile(dir_.filePath("stderr.log"));
  process_.start("sipp", args);
  started_ = process_.waitForStarted(5000);
  // sipp binds its socket right after start; give it that moment.
  if (started_) QThread::msleep(150);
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
