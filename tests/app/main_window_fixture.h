// A main window as the login window opens it, in a fresh run folder with its
// own "db.s3db", a fake SIP engine, and every outside effect recorded.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "app/login_dialog.h"
#include "app/main_window.h"
#include "platform/toolkit/message_box.h"
#include "platform/web/shell.h"
#include "platform/sound/sound.h"
#include "platform/toolkit/tray_icon.h"
#include "session/command_channel.h"
#include "tests/support/test_run.h"

// The login window, not created: only its message handling and close road
// are used, and the news request is counted instead of opening a pop-up.
class TestLogin : public CMyOrvsoftDlg {
 public:
  int newsRequests = 0;
  int closes = 0;

  long OnNewsRequest() { return ++newsRequests; }

 protected:
  platform::MessageMap GetMessageMap() const override;
  void OnClose() override {
    ++closes;
    CMyOrvsoftDlg::OnClose();
  }
};

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds and shows the main window; the tray's availability is set first.
  CMain& OpenMain(bool trayAvailable = true);

  // A column of row 1 of a table in "db.s3db", read back through SQLite.
  std::string Row1(const char* table, const char* column) const;

  std::unique_ptr<TestRun> run_;
  FakeEngine* engine_ = nullptr;  // the run's engine
  RecordingCommands commands_;
  platform::RecordingSounds sounds_;
  platform::RecordingTrayIcons trays_;
  platform::RecordingUrlOpener browser_;
  platform::RecordingMessageBoxes boxes_;
  std::unique_ptr<TestLogin> login_;
  std::unique_ptr<CMain> main_;
};
