/*
 * Both openers go through the UrlOpener that Opener() holds: the desktop's own, unless a
 * RecordingUrlOpener has put itself there through ScopedSwap.
 */
#include "platform/web/shell.h"

#include <QDesktopServices>

namespace platform {

namespace {

class DesktopUrlOpener : public UrlOpener {
 public:
  bool Open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

UrlOpener*& Opener() {
  static DesktopUrlOpener real;
  static UrlOpener* current = &real;
  return current;
}

}  // namespace

bool OpenUrlInBrowser(const QString& url) {
  const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
  // Refused addresses never reach the opener, not even a recording one.
  if (!IsWebAddress(parsed)) return false;
  return Opener()->Open(parsed);
}

bool OpenLocalFile(const QString& path) {
  if (path.isEmpty()) return false;
  return Opener()->Open(QUrl::fromLocalFile(path));
}

RecordingUrlOpener::RecordingUrlOpener() : installed_(Opener(), this) {}

bool RecordingUrlOpener::Open(const QUrl& url) {
  opened.push_back(url);
  return true;
}

}  // namespace platform
