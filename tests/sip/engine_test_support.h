// A started engine on 127.0.0.1 for one test, destroyed at its end.
#pragma once

#include <memory>
#include <string>

#include "sip/engine.h"
#include "tests/sip/engine_probe.h"

namespace siptest {

sip::EngineConfig TestConfig();

// The engine's log gate is the process's (sip::LogGate), and a test's sink
// writes into the test's own lines: the guard puts the standard sink and
// screen back when it goes, so no line written later (a belle-sip error in
// the next test) reaches freed memory. Declare it before the engine, and
// after what the sink writes into.
class LogSinkGuard {
 public:
  LogSinkGuard() = default;
  ~LogSinkGuard();
  LogSinkGuard(const LogSinkGuard&) = delete;
  LogSinkGuard& operator=(const LogSinkGuard&) = delete;
};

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
