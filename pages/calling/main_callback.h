// The callback page: the service rings the subscriber's own phone and the other
// party and bridges them. The page's behaviour is filled in on top of this frame.
#pragma once

#include "platform/dialog.h"

class CMainCallback : public platform::CDialog {
  Q_OBJECT

 public:
  CMainCallback();
  ~CMainCallback() override;

  // Refills the other-number box from the call records.
  void RefreshRecentNumbers();

 protected:
  bool OnInitDialog() override;
  bool PreTranslateMessage(QKeyEvent& event) override;
};
