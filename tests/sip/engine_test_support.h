// A started engine on 127.0.0.1 for one test, destroyed at its end.
#pragma once

#include <memory>
#include <string>

#include "sip/engine.h"
#include "tests/sip/engine_probe.h"

namespace siptest {

sip::EngineConfig TestConfig();

class EngineUnderTest {
 public:
  explicit EngineUnderTest(EngineProbe* probe, sip::EngineConfig config = TestConfig());
  ~EngineUnderTest();
  EngineUnderTest(const EngineUnderTest&) = delete;
  EngineUnderTest& operator=(const EngineUnderTest&) = delete;

  sip::Engine* operator->() const { return engine_.get(); }
  sip::Engine* get() const { return engine_.get(); }
  int localAccount() const { return localAccount_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(engine_->LocalPort()); }
  // Adds the account as the service would: id, registrar and Digest for any realm.
  int AddServiceAccount(const std::string& server, const std::string& user, const std::string& password);

 private:
  std::unique_ptr<sip::Engine> engine_;
  int localAccount_ = -1;
};

}  // namespace siptest
