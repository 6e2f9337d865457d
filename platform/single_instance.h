// One running program per user. The first start holds a lock and listens on a
// local socket named after the program's mutex name; a later start sees the
// lock, asks the first one to raise its main window, and ends. A lock or a
// socket left behind by a crash does not block the next start.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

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
  void OnNewConnection();

  const QString socketPath_;
  QLockFile lock_;
  QLocalServer server_;
  bool owner_ = false;
};

// Shows, restores and brings to the front the top-level window with this
// caption, then its newest visible owned window; false when there is none.
bool RaiseWindowByCaption(const QString& caption);

}  // namespace platform
