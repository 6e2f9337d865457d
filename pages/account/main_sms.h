// The call-record list (the class name is historical: it lists call records,
// not messages). The page's behaviour is filled in on top of this frame.
#pragma once

#include "platform/dialog.h"

class CMainSms : public platform::CDialog {
  Q_OBJECT

 public:
  CMainSms();
  ~CMainSms() override;

 protected:
  bool OnInitDialog() override;
  bool PreTranslateMessage(QKeyEvent& event) override;
};
