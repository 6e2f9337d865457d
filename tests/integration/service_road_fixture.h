// Logged in against the fake service with the real SIP engine, through the
// login window's own controls, with the main window open: the road of the
// service's commands and its pushed reports.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "tests/app/login_fixture.h"
#include "tests/support/fake_service.h"

class ServiceRoad : public LoginFixture {
 protected:
  void SetUp() override;

  // Turns the event loop, where the engine runs, until `condition` holds.
  static bool WaitFor(const std::function<bool()>& condition);
  // The commands the service received whose word is `word`, as sent.
  std::vector<std::string> CommandsSent(const std::string& word);
  // Rows of "usercdr" as "callphone|lx|recordname|calltype".
  static std::vector<std::string> Rows();

  kivola::test::FakeService service_;
  CMain* main_ = nullptr;
};
