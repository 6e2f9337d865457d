// The conference page: the member table of a conference the service hosts.
// The page's behaviour is filled in on top of this frame.
#pragma once

#include "platform/dialog.h"

class CMainMeetm : public platform::CDialog {
  Q_OBJECT

 public:
  CMainMeetm();
  ~CMainMeetm() override;

 protected:
  bool OnInitDialog() override;
  bool PreTranslateMessage(QKeyEvent& event) override;
};
