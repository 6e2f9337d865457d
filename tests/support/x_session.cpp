/*
 * Runs a private X display for tests. Start launches Xvfb, reads the display number it prints,
 * starts openbox on that display with its own home and config folder, and then waits until the
 * window manager announces itself. RunClient runs an X client against that display and returns its
 * output only on a clean zero exit. One session can be registered as current through a static
 * pointer, and the destructor clears it when it points here, then stops the window manager before
 * the server.
 */
#include "tests/support/x_session.h"

#include <QDeadlineTimer>
#include <QThread>

namespace {

// Bounds for readiness on a busy machine, never timings.
constexpr int kStartBoundMs = 60000;

// A function-local static, so the pointer is null before its first use from anywhere.
XSession*& CurrentSession() {
  static XSession* session = nullptr;
  return session;
}

// Asks the process to end, and kills it if it has not ended after 10 s; the reset makes a second
// call do nothing.
void Stop(std::unique_ptr<QProcess>& process) {
  if (!process) return;
  if (process->state() != QProcess::NotRunning) {
    process->terminate();
    if (!process->waitForFinished(10000)) {
      process->kill();
      process->waitForFinished(10000);
    }
  }
  process.reset();
}

}  // namespace

XSession::~XSession() {
  if (Current() == this) SetCurrent(nullptr);
  Stop(manager_);
  Stop(server_);
}

XSession* XSession::Current() { return CurrentSession(); }
void XSession::SetCurrent(XSession* session) { CurrentSession() = session; }

bool XSession::Start() {
  if (!folder_.isValid()) {
    error_ = "no temporary folder";
    return false;
  }
  // -displayfd 1: the server picks a free display and writes its number to
  // its standard output once it accepts clients.
  server_ = std::make_unique<QProcess>();
  server_->setProcessChannelMode(QProcess::SeparateChannels);
  server_->start(QStringLiteral("Xvfb"),
                 {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"});
  if (!server_->waitForStarted(kStartBoundMs)) {
    error_ = "Xvfb does not start: " + server_->errorString();
    return false;
  }
  const QDeadlineTimer bound(kStartBoundMs);
  QByteArray number;
  // The number may come in pieces, so reading goes on until its newline arrives, the server stops
  // running or the bound runs out.
  while (!number.contains('\n') && !bound.hasExpired() && server_->state() == QProcess::Running) {
    server_->waitForReadyRead(1000);
    number += server_->readAllStandardOutput();
  }
  if (!number.contains('\n')) {
    error_ = "Xvfb names no display: " + QString::fromLocal8Bit(server_->readAllStandardError());
    return false;
  }
  // Only the text before the first newline, trimmed, becomes the display: "0\n" gives ":0".
  display_ = ":" + QString::fromLatin1(number.left(number.indexOf('\n')).trimmed());

  manager_ = std::make_unique<QProcess>();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DISPLAY", display_);
  // Its own configuration folder: no user settings, no autostart.
  environment.insert("HOME", folder_.path());
  environment.insert("XDG_CONFIG_HOME", folder_.filePath("config"));
  manager_->setProcessEnvironment(environment);
  // Merged, so that the text read when openbox ends holds both of its output streams.
  manager_->setProcessChannelMode(QProcess::MergedChannels);
  manager_->start(QStringLiteral("openbox"), {"--sm-disable"});
  if (!manager_->waitForStarted(kStartBoundMs)) {
    error_ = "openbox does not start: " + manager_->errorString();
    return false;
  }
  return WaitForWindowManager();
}

bool XSession::WaitForWindowManager() {
  // A window manager that runs names its check window on the root window.
  const QDeadlineTimer bound(kStartBoundMs);
  while (!bound.hasExpired()) {
    if (manager_->state() != QProcess::Running) {
      error_ = "openbox ended: " + QString::fromLocal8Bit(manager_->readAll());
      return false;
    }
    // A failed or nonzero xprop reads as empty text, so polling goes on every 50 ms.
    if (RunClient("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).value_or(QString()).contains("window id")) {
      return true;
    }
    QThread::msleep(50);
  }
  error_ = "openbox did not come up";
  return false;
}

std::optional<QString> XSession::RunClient(const QString& program, const QStringList& arguments) const {
  QProcess client;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DISPLAY", display_);
  client.setProcessEnvironment(environment);
  client.start(program, arguments);
  // A client that outlasts the bound, crashes or exits nonzero gives nullopt.
  if (!client.waitForFinished(kStartBoundMs) || client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0) {
    return std::nullopt;
  }
  return QString::fromLocal8Bit(client.readAllStandardOutput());
}
