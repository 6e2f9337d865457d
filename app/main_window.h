// The main window: the panel the subscriber works in after login. A left bar
// of seven page buttons, the frame in which one page is shown at a time, the
// account labels, the advert line, the tray icon and the close sequence.
// The login window creates it once and owns it until the run ends.
#pragma once

#include <QIcon>
#include <QString>
#include <array>
#include <memory>

#include "app/main_tray.h"
#include "pages/account/info.h"
#include "pages/account/main_acct.h"
#include "pages/account/main_address.h"
#include "pages/account/main_fax.h"
#include "pages/account/main_sms.h"
#include "pages/calling/main_callback.h"
#include "pages/calling/main_meetm.h"
#include "pages/calling/main_phone.h"
#include "pages/page_host.h"
#include "platform/toolkit/dialog.h"

class QLabel;

inline constexpr int TIMER_MAIN_AD_ROTATE = 1;
inline constexpr int TIMER_MAIN_GETADDR = 3;
inline constexpr int TIMER_MAIN_NEWS = 5;
inline constexpr int kAdRotateMs = 3000;
inline constexpr int kGetAddrDelayMs = 1000;
inline constexpr int kNewsDelayMs = 5000;

class CMain : public platform::CDialog, public PageHost {
  Q_OBJECT

 public:
  CMain();
  ~CMain() override;

  // Shows `page`, one of the seven member pages, and hides the six others.
  void ShowOnlyPage(platform::CDialog& page);

  // What the pages reach through g_pages.host.
  QWidget& Window() override { return *this; }
  void ShowPage(MainPage page) override;
  void CheckLeftBarButton(int id) override;
  CMainSms& CallRecordsPage() override { return m_mainSms; }
  CMainAddress& AddressPage() override { return m_mainAddress; }

  bool IsTrayIconPresent() const { return m_trayIcon.IsPresent(); }

  // Left bar, account and settings buttons, advert line, hide button.
  void OnBnClickedAccountInfo();
  void OnBnClickedMainPhone();
  void OnBnClickedMainCallback();
  void OnBnClickedMainMeetm();
  void OnBnClickedMainSms();
  void OnBnClickedMainFax();
  void OnBnClickedMainAcct();
  void OnBnClickedMainAddress();
  void OnBnClickedSettings();
  void OnStnClickedAdvert();
  void OnBnClickedMinimize();
  // A left-button release on the tray icon (a double click counts as one).
  void OnTrayLeftButtonUp();

 private:
  QIcon m_icon;

 public:
  // The pages, reached by other windows through g_pages.main.
  CMainPhone m_mainPhone;
  CMainAcct m_mainAcct;
  CMainCallback m_mainCallback;
  CMainFax m_mainFax;
  CMainMeetm m_mainMeetm;
  CMainSms m_mainSms;
  CMainAddress m_mainAddress;

 private:
  MainTrayIcon m_trayIcon;
  // The account-information pop-up while it is open.
  std::unique_ptr<CInfo> m_info;

 public:
  // Controls bound at initialisation; owned by the window like every control.
  QLabel* m_adText = nullptr;
  int m_adIndex = 1;
  QLabel* m_numberText = nullptr;
  QLabel* m_balanceText = nullptr;
  QLabel* m_planText = nullptr;

 protected:
  bool OnInitDialog() override;
  platform::MessageMap GetMessageMap() const override;
  void OnTimer(int id) override;
  void OnClose() override;
  bool PreTranslateMessage(QKeyEvent& event) override;

 private:
  void DoDataExchange();
  void SkinControls();
  void PlaceControls();
  void PlaceAtOwner();
  std::array<platform::CDialog*, 7> Pages();
  void CreatePages();
  void SetAccountLabels();
  void RotateAdvertLine();
  void ShowPageFromLeftBar(platform::CDialog& page);
};

// The balance label's text: "余额: " + amount + "元".
QString BalanceLabelText(const QString& amount);
