// The address book page: the subscriber's contacts, loaded from the service at
// each login. The page's behaviour is filled in on top of this frame.
#pragma once

#include "platform/dialog.h"

class CMainAddress : public platform::CDialog {
  Q_OBJECT

 public:
  CMainAddress();
  ~CMainAddress() override;

 protected:
  bool OnInitDialog() override;
  bool PreTranslateMessage(QKeyEvent& event) override;
};
