// The engine against real SIP peers on 127.0.0.1: life cycle and registration.
#include <gtest/gtest.h>

#include <QDir>

#include "sip/linphone_backend.h"
#include "tests/sip/engine_probe.h"
#include "tests/sip/engine_test_support.h"
#include "tests/sip/sipp_peer.h"

namespace siptest {
namespace {

// Each of the two rounds builds a fresh engine and probe, so the second round checks that Init and
// Start work again after an earlier engine was destroyed twice.
TEST(EngineLifeCycle, StartsDestroysTwiceAndRunsAgain) {
  for (int round = 0; round < 2; ++round) {
    EngineProbe probe;
    const std::unique_ptr<sip::Engine> engine = sip::CreateLinphoneEngine();
    // The probe's call reports call engine->GetCallInfo through this pointer without a null check,
    // so it is set before Init can produce any report.
    probe.engine = engine.get();
    ASSERT_EQ(engine->Init(TestConfig(), &probe), 0);
    int local = -1;
    EXPECT_EQ(engine->AddLocalAccount(true, &local), 0);
    // Passing true makes the new local account the default, which this line checks.
    EXPECT_EQ(engine->DefaultAccount(), local);
    ASSERT_EQ(engine->Start(), 0);
    EXPECT_TRUE(engine->IsRunning());
    EXPECT_GT(engine->LocalPort(), 0);
    PumpFor(100);
    engine->Destroy();
    // The second Destroy runs on an engine that has already ended; it must return without harm,
    // and IsRunning must stay false.
    engine->Destroy();
    EXPECT_FALSE(engine->IsRunning());
    // The call id starts at 7, not -1, so the check after the call proves that a failing MakeCall
    // writes -1 rather than leaving the value alone.
    int call = 7;
    EXPECT_NE(engine->MakeCall(local, "sip:1@127.0.0.1", &call), 0);
    EXPECT_EQ(call, -1);
  }
}

TEST(EngineRegistration, DigestAcceptedAndRefused) {
  struct Case {
    const char* password;
    bool registered;
    int status;
  };
  // The right password expects 200 and a registered account; the wrong one expects 401 and no
  // registration.
  for (const Case& c : {Case{"s3cret-Pw", true, 200}, Case{"wrong", false, 401}}) {
    SCOPED_TRACE(c.password);
    SippPeer registrar("service.xml", "", 1);
    ASSERT_TRUE(registrar.started());
    EngineProbe probe;
    EngineUnderTest engine(&probe);
    // Like the program, a refused first registration removes its account
    // from inside the report.
    probe.onReg = [&](const sip::RegInfo& reg) {
      // Only a refusal removes the account, and it does so from inside the report.
      if (!reg.registered) {
        EXPECT_EQ(engine->RemoveAccount(reg.accountId), 0);
      }
    };
    const int account = engine.AddServiceAccount(registrar.address(), "1001", c.password);
    ASSERT_GE(account, 0);
    ASSERT_TRUE(PumpUntil([&] { return !probe.registrations.empty(); }, 15000));
    EXPECT_EQ(probe.registrations[0].accountId, account);
    EXPECT_EQ(probe.registrations[0].registered, c.registered);
    EXPECT_EQ(probe.registrations[0].statusCode, c.status);
    // After a refusal the removed account is no longer the default, so DefaultAccount returns -1.
    EXPECT_EQ(engine->DefaultAccount(), c.registered ? account : -1);
    // The extra 300 ms gives the removal, or any retry, time to send a second report; exactly one
    // must exist.
    PumpFor(300);
    EXPECT_EQ(probe.registrations.size(), 1u);
  }
}

TEST(EngineLifeCycle, DestroyWhileACallTalks) {
  // With fromCallback true, the engine ends inside its own Confirmed report, and the Destroy below
  // becomes a second call.
  for (const bool fromCallback : {false, true}) {
    SCOPED_TRACE(fromCallback ? "inside the CONFIRMED report" : "from the program");
    SippPeer peer("uas_answer_quiet.xml", "", 1);
    EngineProbe probe;
    EngineUnderTest engine(&probe);
    probe.onState = [&](int, const sip::CallInfo& info) {
      if (fromCallback && info.state == sip::CallState::Confirmed) engine->Destroy();
    };
    int callId = -1;
    ASSERT_EQ(engine->MakeCall(engine.localAccount(), "sip:1001@" + peer.address(), &callId), 0);
    ASSERT_TRUE(PumpUntil([&] { return probe.HasState(callId, sip::CallState::Confirmed); }));
    engine->Destroy();
    // The count is taken just after the end, so the 200 ms pump that follows must add no report.
    const size_t reports = probe.states.size();
    EXPECT_FALSE(engine->IsRunning());
    PumpFor(200);
    EXPECT_EQ(probe.states.size(), reports);  // nothing is reported after the end
    EXPECT_NE(engine->Hangup(callId, 0), 0);
  }
}

}  // namespace
}  // namespace siptest
