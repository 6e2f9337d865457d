// The fake service with the account the program's roads log in with, "demo"
// / "demo123" (SIP user 60001), and the program pointed at it.
#pragma once

#include <QString>
#include <string>

#include "tests/support/fake_service.h"
#include "tests/support/service_ini.h"

namespace kivola::test {

// What a road adds to the demo account's fixture, each as JSON members (or
// list items) without their brackets.
struct DemoFixture {
  // The demo account's fields beyond its login and SIP user.
  std::string account = R"("balance": "12.5", "plan": "A01")";
  // Further entries of "accounts", after the demo account's.
  std::string otherAccounts;
  // Members of the fixture beside "accounts".
  std::string fixture;
};

inline std::string DemoFixtureJson(const DemoFixture& more = {}) {
  std::string account = R"({"username": "demo", "password": "demo123", "sip_user": "60001", )"
                        R"("sip_password": "s1p-demo")";
  if (!more.account.empty()) account += ", " + more.account;
  account += "}";
  if (!more.otherAccounts.empty()) account += ", " + more.otherAccounts;
  std::string json = R"({"accounts": [)" + account + "]";
  if (!more.fixture.empty()) json += ", " + more.fixture;
  return json + "}";
}

// Starts `service` on the demo fixture and writes the settings that point the
// program's pages and forms at it; false (with the service's LastError when
// it did not start) otherwise.
inline bool StartDemoService(FakeService& service, const DemoFixture& more = {}) {
  return service.Start(DemoFixtureJson(more)) &&
         WriteServiceIni(QString::fromStdString(service.HttpBase()));
}

}  // namespace kivola::test
