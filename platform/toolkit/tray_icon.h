// The notification-area icon: added with a tip, a balloon shown through a
// modify, deleted at close. A left-button release on it (a double click
// counts as one) reaches the handler; other mouse actions do nothing.
// Tests install a RecordingTrayIcons to get recording icons from CreateTrayIcon.
#pragma once

#include <QIcon>
#include <QString>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/scoped_swap.h"

namespace platform {

struct TrayIconData {
  QIcon icon;
  QString tip;
  QString balloonTitle;
  QString balloonText;  // empty: no balloon
  int balloonTimeoutMs = 0;
  bool balloonInfoIcon = true;
};

// True for the mouse actions the program treats as a left-button release.
bool IsLeftButtonRelease(QSystemTrayIcon::ActivationReason reason);

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;

  // False when there is no tray to put an icon in.
  virtual bool IsAvailable() const = 0;
  virtual bool Add(const TrayIconData& data) = 0;
  virtual bool Modify(const TrayIconData& data) = 0;
  virtual bool Delete() = 0;
  virtual bool IsPresent() const = 0;

  void SetLeftButtonUpHandler(std::function<void()> handler) { onLeftButtonUp_ = std::move(handler); }

 protected:
  void ReportActivation(QSystemTrayIcon::ActivationReason reason);

 private:
  std::function<void()> onLeftButtonUp_;
};

// The real icon on the desktop's tray, or a recording one while a
// RecordingTrayIcons exists.
std::unique_ptr<TrayIcon> CreateTrayIcon();

// Test seam.
class RecordingTrayIcons {
 public:
  enum class Op { Add, Modify, Delete };
  struct Call {
    Op op;
    TrayIconData data;
  };
  struct Log {
    std::vector<Call> calls;
    bool available = true;
    bool present = false;
    std::function<void(QSystemTrayIcon::ActivationReason)> activate;  // of the newest icon
    const void* activateOwner = nullptr;
  };

  RecordingTrayIcons();
  RecordingTrayIcons(const RecordingTrayIcons&) = delete;
  RecordingTrayIcons& operator=(const RecordingTrayIcons&) = delete;

  const std::vector<Call>& calls() const { return log_->calls; }
  bool IconPresent() const { return log_->present; }
  void SetAvailable(bool available) { log_->available = available; }
  // A mouse action on the newest icon, as the desktop would report it.
  void Activate(QSystemTrayIcon::ActivationReason reason) const;

  std::shared_ptr<Log> log() const { return log_; }

 private:
  std::shared_ptr<Log> log_;
  ScopedSwap<RecordingTrayIcons> installed_;
};

}  // namespace platform
