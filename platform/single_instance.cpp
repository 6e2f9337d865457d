/*
 * Lets one instance per user own a lock file and a local socket, both named from
 * InstanceSocketPath. The constructor tries the lock without waiting. The owner clears any old
 * socket and listens, and each incoming line equal to kRaiseRequest becomes RaiseRequested. A
 * non-owner sends that line with AskRunningInstanceToRaise.
 */
#include "platform/single_instance.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QWidget>

namespace platform {

namespace {

constexpr char kRaiseRequest[] = "raise\n";
constexpr int kConnectWaitMs = 2000;

}  // namespace

QString InstanceSocketPath(const QString& mutexName) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  // Any name, non-ASCII included, maps to the first 24 hex characters of its SHA-256, giving
  // <runtime folder>/kivola-<24 hex>.
  const QByteArray digest = QCryptographicHash::hash(mutexName.toUtf8(), QCryptographicHash::Sha256).toHex();
  return folder + QStringLiteral("/kivola-") + QString::fromLatin1(digest.left(24));
}

SingleInstanceGuard::SingleInstanceGuard(const QString& mutexName)
    : socketPath_(InstanceSocketPath(mutexName)),
      lock_(socketPath_ + QStringLiteral(".lock")) {
  // Only a dead owner makes the lock stale, never its age: the program runs for days.
  lock_.setStaleLockTime(0);
  // Returns at once; a non-owner sets up no server at all.
  owner_ = lock_.tryLock(0);
  if (!owner_) return;
  QLocalServer::removeServer(socketPath_);  // a socket left by a crash
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstanceGuard::OnNewConnection);
  server_.listen(socketPath_);
}

SingleInstanceGuard::~SingleInstanceGuard() {
  server_.close();
  if (owner_) lock_.unlock();
}

bool SingleInstanceGuard::AskRunningInstanceToRaise() const {
  if (owner_) return false;
  QLocalSocket socket;
  socket.connectToServer(socketPath_);
  // Waits up to two seconds each for connecting and writing; success means the bytes went out, not
  // that a window came up.
  if (!socket.waitForConnected(kConnectWaitMs)) return false;
  socket.write(kRaiseRequest);
  const bool sent = socket.waitForBytesWritten(kConnectWaitMs);
  socket.disconnectFromServer();
  return sent;
}

void SingleInstanceGuard::OnNewConnection() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      // Waits for a whole line; any line other than kRaiseRequest is read and ignored, and the
      // peer is disconnected either way.
      if (!socket->canReadLine()) return;
      const QByteArray line = socket->readLine();
      socket->disconnectFromServer();
      if (line == kRaiseRequest) emit RaiseRequested();
    });
  }
}

bool RaiseWindowByCaption(const QString& caption) {
  QWidget* found = nullptr;
  // The first top-level window whose title matches exactly is taken; any later one with the same
  // title is left alone.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isWindow() && widget->windowTitle() == caption) {
      found = widget;
      break;
    }
  }
  if (!found) return false;
  found->show();
  if (found->isMinimized()) found->showNormal();
  found->raise();
  found->activateWindow();
  // Its pop-ups come in front of it, the one opened last on top.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget != found && widget->isVisible() && widget->parentWidget() &&
        widget->parentWidget()->window() == found) {
      widget->raise();
      widget->activateWindow();
    }
  }
  return true;
}

}  // namespace platform
