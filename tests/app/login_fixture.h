// A login window in a fresh working folder, with a recording SIP engine, and
// recorded sounds, boxes and opened pages.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/login_dialog.h"
#include "platform/toolkit/message_box.h"
#include "platform/web/shell.h"
#include "platform/sound/sound.h"
#include "tests/support/test_run.h"

class LoginFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes service.ini naming `host` (scheme, host, port) for both hosts.
  void WriteServiceIni(const QString& host);
  // Runs SQL on db.s3db before the window opens it.
  void Seed(const std::string& sql, const std::vector<std::optional<std::string>>& params = {});
  void OpenWindow();
  // Types the login name and password into the open window and presses login.
  void TypeLoginAndPress(const char* name, const char* password);
  // Rows of "userlogin" as "username|saveuser|savepass|defaultuser".
  std::vector<std::string> UserloginRows();
  bool LastSoundWasError() const;

  std::unique_ptr<TestRun> run_;
  FakeEngine* engine_ = nullptr;  // the run's engine
  platform::RecordingSounds sounds_;
  platform::RecordingMessageBoxes boxes_;
  platform::RecordingUrlOpener urls_;
  std::unique_ptr<CMyOrvsoftDlg> window_;
};
