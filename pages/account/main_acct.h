// The top-up page: prepaid cards credited to the account. The page's behaviour
// is filled in on top of this frame.
#pragma once

#include "platform/dialog.h"

class CMainAcct : public platform::CDialog {
  Q_OBJECT

 public:
  CMainAcct();
  ~CMainAcct() override;

 protected:
  bool OnInitDialog() override;
  bool PreTranslateMessage(QKeyEvent& event) override;
};
