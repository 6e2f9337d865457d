// One running program per user. The first start holds a lock and listens on a
// local socket named after the program's mutex name; a later start sees the
// lock, asks the first one to raise its main window, and ends. A lock or a
// socket left behind by a crash does not block the next start: the lock is
// the kernel's, and goes with the process that held it.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class QSocketNotifier;
class QWidget;

namespace platform {

inline constexpr char kInstanceMutexName[] = "KIVOLA网络电话";

// The socket's full path in the user's runtime folder: a fixed ASCII name
// derived from `mutexName`, safe for any characters in it.
QString InstanceSocketPath(const QString& mutexName);

class SingleInstanceGuard : public QObject {
  Q_OBJECT

 public:
  explicit SingleInstanceGuard(const QString& mutexName = QString::fromUtf8(kInstanceMutexName));
  ~SingleInstanceGuard() override;

  bool AlreadyRunning() const { return !owner_; }

  // From a later start: tells the running one to raise its main window.
  // False when no running instance took the request.
  bool AskRunningInstanceToRaise() const;

 signals:
  // In the running instance, when a later start asked it to come forward.
  void RaiseRequested();

 private:
  struct Client;
  void Listen();
  void OnNewConnection();
  void OnClientReadable(Client* client);
  void DropClient(Client* client);

  const QString socketPath_;
  int lockFd_ = -1;
  int serverFd_ = -1;
  bool owner_ = false;
  std::unique_ptr<QSocketNotifier> server_;
  std::vector<std::unique_ptr<Client>> clients_;
};

// Shows, restores and brings to the front the top-level window with this
// caption, then its newest visible owned window; false when there is none.
bool RaiseWindowByCaption(const QString& caption);

}  // namespace platform
