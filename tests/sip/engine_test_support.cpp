/*
 * Builds the engines that the sip tests run against: TestConfig gives a loopback engine that uses
 * files. EngineUnderTest creates the linphone engine, points the probe at it, then runs Init,
 * AddLocalAccount and Start in that order, each checked only as a nonfatal expectation, and
 * destroys it when the test ends. LogSinkGuard resets the process-wide log gate when it is
 * destroyed.
 */
#include "tests/sip/engine_test_support.h"

#include "sip/linphone_backend.h"
#include "sip/log_filter.h"

#include <gtest/gtest.h>

namespace siptest {

sip::EngineConfig TestConfig() {
  sip::EngineConfig config;
  config.userAgent = "KIVOLA 20110321";
  config.bindAddress = "127.0.0.1";
  config.useFiles = true;
  return config;
}

LogSinkGuard::~LogSinkGuard() {
  sip::LogGate::SetSink({});
  sip::LogGate::SetFullLog(false);
}

EngineUnderTest::EngineUnderTest(EngineProbe* probe, sip::EngineConfig config) : engine_(sip::CreateLinphoneEngine()) {
  probe->engine = engine_.get();
  EXPECT_EQ(engine_->Init(config, probe), 0);
  EXPECT_EQ(engine_->AddLocalAccount(true, &localAccount_), 0);
  EXPECT_EQ(engine_->Start(), 0);
}

EngineUnderTest::~EngineUnderTest() { engine_->Destroy(); }

int EngineUnderTest::AddServiceAccount(const std::string& server, const std::string& user,
                                       const std::string& password) {
  sip::AccountConfig account;
  account.id = "<sip:" + user + "@" + server + ">";
  account.registrarUri = "sip:" + server;
  account.username = user;
  account.password = password;
  int id = -1;
  // On failure the id is dropped and -1 comes back, the same value an unset id holds.
  return engine_->AddAccount(account, true, &id) == 0 ? id : -1;
}

}  // namespace siptest
