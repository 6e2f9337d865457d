// CKefu (dialog 170): the online customer-service window, the service's
// customer-service page in an embedded browser. The softphone page's link
// 1032 opens it; that link is hidden and nothing shows it. Closed by hand it
// is only hidden; the next opening replaces it.
#pragma once

#include "platform/toolkit/dialog.h"
#include "web/browser_control.h"

inline constexpr int IDC_KEFU_BROWSER = 1034;

class CKefu : public platform::CDialog {
  Q_OBJECT

 public:
  CKefu();

  CBrowserControl m_browser;

 protected:
  bool OnInitDialog() override;
  bool PreTranslateMessage(QKeyEvent& event) override;

 private:
  void DoDataExchange();
};
