// The main window's notification-area icon: added with its tip and shown with
// its start balloon once, deleted at close or, at the latest, with the window.
#pragma once

#include <QIcon>
#include <functional>
#include <memory>

#include "platform/toolkit/tray_icon.h"

// The icon's callback message and id, as the main window's tray messages know them.
inline constexpr unsigned WM_TRAY_NOTIFY = 0x83F1;
inline constexpr int TRAY_ICON_ID = 128;

inline constexpr char kTrayTip[] = "Kivola多功能网络电话V4.0.1.0";
inline constexpr char kTrayBalloonText[] = "Kivola多功能网络电话V3.0.1.1";
inline constexpr int kTrayBalloonTimeoutMs = 1000;

class MainTrayIcon {
 public:
  MainTrayIcon();
  ~MainTrayIcon();
  MainTrayIcon(const MainTrayIcon&) = delete;
  MainTrayIcon& operator=(const MainTrayIcon&) = delete;

  // Adds the icon with an empty balloon, then modifies it with the balloon
  // text so the balloon pops up once. Without a tray nothing is added.
  void Add(const QIcon& icon, std::function<void()> onLeftButtonUp);
  void Delete();
  bool IsPresent() const;

  const platform::TrayIconData& Record() const { return record_; }

 private:
  platform::TrayIconData record_;
  std::unique_ptr<platform::TrayIcon> icon_;
};
