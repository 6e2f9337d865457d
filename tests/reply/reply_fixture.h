// Stand-in windows for the service's replies: the program's own templates
// where they exist (login window, main window, softphone page) and small
// templates with just the controls the replies write for the pages and
// pop-ups that arrive later. Sounds, boxes, the browser and address imports
// are recorded.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/address_import.h"
#include "app/reply_dispatcher.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/shell.h"
#include "platform/sound.h"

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

class ReplyTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void Dispatch(std::string_view body) { DispatchServiceReply(body, windows_.All()); }
  void DispatchWithout(std::string_view body) { DispatchServiceReply(body, ReplyWindows{}); }
  // Runs what the handlers queued to the event loop.
  static void RunQueued();

  std::vector<int> SoundIds() const;
  static std::string Text(const platform::CDialog& window, int id);

  platform::RecordingSounds sounds_;
  platform::RecordingMessageBoxes boxes_;
  platform::RecordingUrlOpener browser_;
  RecordingAddressImports imports_;
  std::unique_ptr<StandInWindows> owned_ = std::make_unique<StandInWindows>();
  StandInWindows& windows_ = *owned_;
};
