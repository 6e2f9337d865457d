// Stand-in windows for the service's replies: the program's own templates
// where they exist (login window, main window, softphone page) and small
// templates with just the controls the replies write for the pages and
// pop-ups that arrive later. Used by the tests, the fuzz target and the
// benchmark.
#pragma once

#include <string>
#include <vector>

#include "app/reply_windows.h"
#include "platform/toolkit/dialog.h"

// A window that counts the private messages and close requests it gets, and
// notes the SIP user the session held when WM_ADD_SIP_ACCOUNT arrived.
class StandInWindow : public platform::CDialog {
 public:
  using CDialog::CDialog;

  std::vector<unsigned> messages;
  std::string sipUserAtAddAccount;
  int closes = 0;

  long OnNewsPopup();
  long OnAddSipAccount();

 protected:
  platform::MessageMap GetMessageMap() const override;
  void OnClose() override { ++closes; }
};

struct StandInWindows {
  StandInWindows();
  StandInWindows(const StandInWindows&) = delete;
  StandInWindows& operator=(const StandInWindows&) = delete;

  // Forgets what the windows recorded.
  void ClearRecords();

  // Every window open, the close road counted.
  ReplyWindows All();

  StandInWindow login;
  StandInWindow main;
  StandInWindow phone;
  StandInWindow callback;
  StandInWindow meetm;
  StandInWindow fax;
  StandInWindow info;
  StandInWindow bind;
  StandInWindow meetmeAdd;
  int closeRoads = 0;
};
