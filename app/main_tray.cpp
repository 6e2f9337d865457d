/*
 * Keeps one platform tray icon, created on the first Add and reused after that; Delete, which the
 * destructor also runs, removes it only while it is present.
 */
#include "app/main_tray.h"

MainTrayIcon::MainTrayIcon() = default;

MainTrayIcon::~MainTrayIcon() { Delete(); }

void MainTrayIcon::Add(const QIcon& icon, std::function<void()> onLeftButtonUp) {
  if (!icon_) icon_ = platform::CreateTrayIcon();
  icon_->SetLeftButtonUpHandler(std::move(onLeftButtonUp));
  record_.icon = icon;
  record_.tip = QString::fromUtf8(kTrayTip);
  record_.balloonTitle = QString::fromUtf8(kTrayTip);
  record_.balloonText.clear();
  record_.balloonTimeoutMs = kTrayBalloonTimeoutMs;
  record_.balloonInfoIcon = true;
  // When the add fails, as it does without a tray, the modify that pops up the balloon is skipped.
  if (!icon_->Add(record_)) return;
  record_.balloonText = QString::fromUtf8(kTrayBalloonText);
  icon_->Modify(record_);
}

void MainTrayIcon::Delete() {
  if (icon_ && icon_->IsPresent()) icon_->Delete();
}

bool MainTrayIcon::IsPresent() const { return icon_ && icon_->IsPresent(); }
