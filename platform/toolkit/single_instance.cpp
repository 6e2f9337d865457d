/*
 * Keeps one instance per user with an exclusive flock on a lock file beside a Unix-domain socket,
 * both at paths from InstanceSocketPath, so starts with the same mutex name meet at the same
 * files. The lock's holder binds the socket and, through QSocketNotifiers on the GUI thread,
 * accepts connections, buffers each client's bytes up to one short line, and emits RaiseRequested
 * when that line is the raise request. A later start never listens: it connects, sends the line
 * and closes.
 */
#include "platform/toolkit/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace platform {

namespace {

// Plain POSIX: Qt's local sockets would bring Qt Network (with Kerberos and
// the proxy library) into every start, for one line per later start.
constexpr char kRaiseRequest[] = "raise\n";
// Each poll in WaitFor waits at most this long; a retry after EINTR starts it again.
constexpr int kConnectWaitMs = 2000;
// A later start sends one short line; anything longer is not one of ours.
constexpr std::size_t kMaxRequest = 64;

// None when the encoded path is empty or, with its terminating zero, would not fit sun_path; the
// zeroed struct supplies that terminator.
std::optional<sockaddr_un> SocketAddress(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (name.isEmpty() || static_cast<std::size_t>(name.size()) >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
  return address;
}

// True only if the fd became ready for one of `events`; false on timeout or error.
bool WaitFor(int fd, short events) {
  pollfd wait{fd, events, 0};
  int ready;
  do {
    ready = poll(&wait, 1, kConnectWaitMs);
  } while (ready < 0 && errno == EINTR);
  return ready > 0 && (wait.revents & events);
}

}  // namespace

// The owner's state for one accepted connection: its fd, its read notifier and the bytes received
// so far.
struct SingleInstanceGuard::Client {
  int fd = -1;
  std::unique_ptr<QSocketNotifier> notifier;
  QByteArray received;
  ~Client() {
    // The notifier goes before the fd it watches is closed.
    notifier.reset();
    if (fd >= 0) close(fd);
  }
};

QString InstanceSocketPath(const QString& mutexName) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  // A hex digest cut to 24 characters keeps the name ASCII and short enough for sun_path whatever
  // the mutex name holds.
  const QByteArray digest = QCryptographicHash::hash(mutexName.toUtf8(), QCryptographicHash::Sha256).toHex();
  return folder + QStringLiteral("/kivola-") + QString::fromLatin1(digest.left(24));
}

SingleInstanceGuard::SingleInstanceGuard(const QString& mutexName) : socketPath_(InstanceSocketPath(mutexName)) {
  const QByteArray lockName = QFile::encodeName(socketPath_ + QStringLiteral(".lock"));
  lockFd_ = open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // Without a lock file (no runtime folder to write in) this start runs, as
  // it would have with no other instance to ask.
  owner_ = lockFd_ < 0 || flock(lockFd_, LOCK_EX | LOCK_NB) == 0;
  // Only the lock holder listens; a later start keeps lockFd_ open but never binds.
  if (owner_) Listen();
}

SingleInstanceGuard::~SingleInstanceGuard() {
  // Clients and notifiers go before the fds they watch are closed; only the instance that bound
  // the socket removes its file.
  clients_.clear();
  server_.reset();
  if (serverFd_ >= 0) {
    close(serverFd_);
    unlink(QFile::encodeName(socketPath_).constData());
  }
  if (lockFd_ >= 0) close(lockFd_);  // releases the lock
}

void SingleInstanceGuard::Listen() {
  const std::optional<sockaddr_un> address = SocketAddress(socketPath_);
  if (!address) return;
  unlink(address->sun_path);  // a socket left by a crash
  // Non-blocking, so accept4 in the drain loop returns instead of waiting when no connection is
  // pending.
  serverFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (serverFd_ < 0) return;
  // The chmod after bind limits the socket to its user. Any failing step leaves no server and no
  // notifier, so no request ever arrives, yet this start still holds the lock.
  const bool listening = bind(serverFd_, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0 &&
                         chmod(address->sun_path, S_IRUSR | S_IWUSR) == 0 && listen(serverFd_, 8) == 0;
  if (!listening) {
    close(serverFd_);
    serverFd_ = -1;
    return;
  }
  server_ = std::make_unique<QSocketNotifier>(serverFd_, QSocketNotifier::Read);
  connect(server_.get(), &QSocketNotifier::activated, this, &SingleInstanceGuard::OnNewConnection);
}

bool SingleInstanceGuard::AskRunningInstanceToRaise() const {
  // The lock's holder has no one to ask.
  if (owner_) return false;
  const std::optional<sockaddr_un> address = SocketAddress(socketPath_);
  if (!address) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
  // A non-blocking connect may still be in progress; it counts as connected once the fd turns
  // writable with SO_ERROR 0.
  if (!connected && (errno == EINPROGRESS || errno == EAGAIN)) {
    int error = 0;
    socklen_t length = sizeof error;
    connected = WaitFor(fd, POLLOUT) && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
  }
  const std::size_t size = sizeof kRaiseRequest - 1;
  const bool sent = connected && WaitFor(fd, POLLOUT) &&
                    send(fd, kRaiseRequest, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
  close(fd);
  return sent;
}

void SingleInstanceGuard::OnNewConnection() {
  // Accepts every pending connection until accept4 fails, for instance with EAGAIN once the queue
  // is empty.
  for (;;) {
    const int fd = accept4(serverFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    auto client = std::make_unique<Client>();
    client->fd = fd;
    client->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    Client* raw = client.get();
    // The raw pointer stays valid while the client is in clients_; DropClient disables its
    // notifier before removing it.
    connect(client->notifier.get(), &QSocketNotifier::activated, this, [this, raw] { OnClientReadable(raw); });
    clients_.push_back(std::move(client));
  }
}

void SingleInstanceGuard::OnClientReadable(Client* client) {
  char chunk[kMaxRequest];
  const ssize_t n = recv(client->fd, chunk, sizeof chunk, 0);
  // Nothing to read yet: wait for the next notification.
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n > 0) client->received.append(chunk, n);
  const bool line = client->received.contains('\n');
  // Keeps reading while no newline has come, the peer has not closed and fewer than kMaxRequest
  // bytes are held. E.g. "rai" then "se\n" takes two reads; 64 bytes without a newline, end of
  // stream or an error ends the client.
  if (!line && n > 0 && static_cast<std::size_t>(client->received.size()) < kMaxRequest) return;
  // Only the first line, newline included, is compared, so bytes after it do not matter.
  const bool raise = line && client->received.left(client->received.indexOf('\n') + 1) == kRaiseRequest;
  // The client is dropped whether or not its request matched.
  DropClient(client);
  if (raise) emit RaiseRequested();
}

void SingleInstanceGuard::DropClient(Client* client) {
  const auto it = std::find_if(clients_.begin(), clients_.end(), [client](const auto& c) { return c.get() == client; });
  if (it == clients_.end()) return;
  // Not inside its own notifier's signal: the notifier goes once it returns.
  (*it)->notifier->setEnabled(false);
  (*it)->notifier.release()->deleteLater();
  // Erasing destroys the Client, which closes the fd; its released notifier is no longer reset
  // there.
  clients_.erase(it);
}

bool RaiseWindowByCaption(const QString& caption) {
  QWidget* found = nullptr;
  // The first top-level window whose title matches exactly is taken.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isWindow() && widget->windowTitle() == caption) {
      found = widget;
      break;
    }
  }
  if (!found) return false;
  // show() brings a hidden window back; showNormal then restores a minimized one.
  found->show();
  if (found->isMinimized()) found->showNormal();
  found->raise();
  found->activateWindow();
  // Its pop-ups come in front of it, the one opened last on top.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    // Owned windows are those whose parent belongs to the found window, raised in topLevelWidgets
    // order.
    if (widget != found && widget->isVisible() && widget->parentWidget() &&
        widget->parentWidget()->window() == found) {
      widget->raise();
      widget->activateWindow();
    }
  }
  return true;
}

}  // namespace platform
