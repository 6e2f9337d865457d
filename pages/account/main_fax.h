// The SMS sending page (the class name is historical: it sends text messages).
// The page's behaviour is filled in on top of this frame.
#pragma once

#include "platform/dialog.h"

class CMainFax : public platform::CDialog {
  Q_OBJECT

 public:
  CMainFax();
  ~CMainFax() override;

 protected:
  bool OnInitDialog() override;
  bool PreTranslateMessage(QKeyEvent& event) override;
};
