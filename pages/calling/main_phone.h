// The softphone page: number box, key pad, call buttons, status lines and audio
// controls. The page's behaviour is filled in on top of this frame.
#pragma once

#include "platform/dialog.h"

class CMainPhone : public platform::CDialog {
  Q_OBJECT

 public:
  CMainPhone();
  ~CMainPhone() override;

 protected:
  bool OnInitDialog() override;
  bool PreTranslateMessage(QKeyEvent& event) override;
};
