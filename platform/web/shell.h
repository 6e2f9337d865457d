// Opening web pages in the user's default browser. Only http and https
// addresses are opened: a service-supplied address must not start programs or
// open local files. Tests install a RecordingUrlOpener.
#pragma once

#include <QString>
#include <QUrl>
#include <vector>

#include "platform/core/scoped_swap.h"
#include "platform/web/web_policy.h"

namespace platform {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual bool Open(const QUrl& url) = 0;
};

// Opens the page; false when the address is refused or the browser fails.
bool OpenUrlInBrowser(const QString& url);

// Opens a local file with the program the desktop associates with its kind
// (a WAV file plays in the user's player); nothing is awaited. False when
// the path is empty or the desktop refuses.
bool OpenLocalFile(const QString& path);

// Test seam: while one exists, accepted addresses and local files (as file
// URLs) are recorded, not opened.
class RecordingUrlOpener : public UrlOpener {
 public:
  RecordingUrlOpener();
  RecordingUrlOpener(const RecordingUrlOpener&) = delete;
  RecordingUrlOpener& operator=(const RecordingUrlOpener&) = delete;

  bool Open(const QUrl& url) override;

  std::vector<QUrl> opened;

 private:
  ScopedSwap<UrlOpener> installed_;
};

}  // namespace platform
