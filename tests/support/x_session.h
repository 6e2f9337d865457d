// A desktop of the test's own: an X server (Xvfb, 1280x800, on a display it
// picks itself with -displayfd, so a display already taken is never used)
// and a window manager (openbox) that frames windows, places them and keeps
// the work area, as a user's desktop does.
//
// x_test_main.cpp starts one before the QApplication and points Qt at it;
// tests call XSession::Current() and skip when it is null.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

class XSession {
 public:
  XSession() = default;
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  // Starts the server and the window manager and waits (within generous
  // bounds) until the manager runs; false, with LastError(), when either
  // cannot start.
  bool Start();
  QString Display() const { return display_; }  // ":N"
  QString LastError() const { return error_; }

  // Runs an X client (xprop, xwininfo, xdotool) on this display; its
  // output, or none when it failed.
  std::optional<QString> RunClient(const QString& program, const QStringList& arguments) const;

  // The session the test program runs on, or null when none could start.
  static XSession* Current();
  static void SetCurrent(XSession* session);

 private:
  bool WaitForWindowManager();

  QTemporaryDir folder_;
  std::unique_ptr<QProcess> server_;
  std::unique_ptr<QProcess> manager_;
  QString display_;
  QString error_;
};
