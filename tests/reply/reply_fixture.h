// Dispatching replies into stand-in windows, with sounds, boxes, the browser
// and address imports recorded.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/address_import.h"
#include "app/reply_dispatcher.h"
#include "platform/toolkit/dialog.h"
#include "platform/toolkit/message_box.h"
#include "platform/web/shell.h"
#include "platform/sound/sound.h"
#include "tests/reply/stand_in_windows.h"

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
