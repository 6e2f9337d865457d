/*
 * Two kinds of tray icon stand behind one interface, and CreateTrayIcon picks between them. It
 * hands out a recording icon whenever CurrentRecorder holds a recorder, which RecordingTrayIcons'
 * constructor passes to its ScopedSwap member along with itself; otherwise it hands out a
 * QtTrayIcon wrapping QSystemTrayIcon. Both kinds send mouse actions through
 * TrayIcon::ReportActivation, which passes only left-button releases to the handler.
 */
#include "platform/toolkit/tray_icon.h"

namespace platform {

namespace {

class QtTrayIcon : public TrayIcon {
 public:
  bool IsAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

  bool Add(const TrayIconData& data) override {
    // One icon per object: a second Add fails until Delete has run, and no icon is made when the
    // desktop has no tray.
    if (icon_ || !IsAvailable()) return false;
    icon_ = std::make_unique<QSystemTrayIcon>();
    // The connection goes with icon_, which this object owns, so the lambda never runs after this
    // object is gone.
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) { ReportActivation(reason); });
    Apply(data);
    icon_->show();
    ShowBalloon(data);
    return true;
  }

  bool Modify(const TrayIconData& data) override {
    if (!icon_) return false;
    Apply(data);
    ShowBalloon(data);
    return true;
  }

  bool Delete() override {
    const bool had = icon_ != nullptr;
    // Resetting takes the icon off the tray; the result tells whether there was one to take.
    icon_.reset();
    return had;
  }

  bool IsPresent() const override { return icon_ != nullptr; }

 private:
  void Apply(const TrayIconData& data) {
    icon_->setIcon(data.icon);
    icon_->setToolTip(data.tip);
  }

  void ShowBalloon(const TrayIconData& data) {
    if (data.balloonText.isEmpty()) return;
    icon_->showMessage(data.balloonTitle, data.balloonText,
                       data.balloonInfoIcon ? QSystemTrayIcon::Information : QSystemTrayIcon::NoIcon,
                       data.balloonTimeoutMs);
  }

  std::unique_ptr<QSystemTrayIcon> icon_;  // gone from the tray when reset
};

class RecordingTrayIcon : public TrayIcon {
 public:
  explicit RecordingTrayIcon(std::shared_ptr<RecordingTrayIcons::Log> log) : log_(std::move(log)) {
    // Each new recording icon takes over the log's hook, so Activate reaches the newest icon;
    // activateOwner marks which icon set it.
    log_->activate = [this](QSystemTrayIcon::ActivationReason reason) { ReportActivation(reason); };
    log_->activateOwner = this;
  }

  ~RecordingTrayIcon() override {
    if (present_) Delete();
    // Only the icon that still owns the hook clears it, so an older icon dying leaves a newer
    // icon's hook in place.
    if (log_->activateOwner != this) return;
    log_->activate = nullptr;
    log_->activateOwner = nullptr;
  }

  bool IsAvailable() const override { return log_->available; }

  bool Add(const TrayIconData& data) override {
    if (present_ || !IsAvailable()) return false;
    Record(RecordingTrayIcons::Op::Add, data, true);
    return true;
  }

  bool Modify(const TrayIconData& data) override {
    if (!present_) return false;
    Record(RecordingTrayIcons::Op::Modify, data, true);
    return true;
  }

  bool Delete() override {
    if (!present_) return false;
    Record(RecordingTrayIcons::Op::Delete, {}, false);
    return true;
  }

  bool IsPresent() const override { return present_; }

 private:
  void Record(RecordingTrayIcons::Op op, const TrayIconData& data, bool present) {
    log_->calls.push_back({op, data});
    present_ = present;
    // The log's flag follows whichever icon of this recorder recorded last.
    log_->present = present;
  }

  std::shared_ptr<RecordingTrayIcons::Log> log_;
  bool present_ = false;
};

RecordingTrayIcons*& CurrentRecorder() {
  static RecordingTrayIcons* current = nullptr;
  return current;
}

}  // namespace

bool IsLeftButtonRelease(QSystemTrayIcon::ActivationReason reason) {
  // A double click counts as a release too; context and middle clicks do not.
  return reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick;
}

void TrayIcon::ReportActivation(QSystemTrayIcon::ActivationReason reason) {
  if (IsLeftButtonRelease(reason) && onLeftButtonUp_) onLeftButtonUp_();
}

std::unique_ptr<TrayIcon> CreateTrayIcon() {
  if (const RecordingTrayIcons* recorder = CurrentRecorder()) {
    // The icon shares the log, so it keeps the log alive even after the recorder is gone.
    return std::make_unique<RecordingTrayIcon>(recorder->log());
  }
  return std::make_unique<QtTrayIcon>();
}

RecordingTrayIcons::RecordingTrayIcons()
    : log_(std::make_shared<Log>()), installed_(CurrentRecorder(), this) {}

void RecordingTrayIcons::Activate(QSystemTrayIcon::ActivationReason reason) const {
  if (log_->activate) log_->activate(reason);
}

}  // namespace platform
