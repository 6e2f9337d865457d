// The engine against real SIP peers on 127.0.0.1: life cycle and registration.
#include <gtest/gtest.h>

#include <QDir>

#include "tests/sip/engine_probe.h"
#include "tests/sip/engine_test_support.h"
#include "tests/sip/sipp_peer.h"

namespace siptest {
namespace {

TEST(EngineLifeCycle, StartsDestroysTwiceAndRunsAgain) {
  for (int round = 0; round < 2; ++round) {
    EngineProbe probe;
    const std::unique_ptr<sip::Engine> engine = sip::Engine::Create();
    probe.engine = engine.get();
    ASSERT_EQ(engine->Init(TestConfig(), &probe), 0);
    int local = -1;
    EXPECT_EQ(engine->AddLocalAccount(true, &local), 0);
    EXPECT_EQ(engine->DefaultAccount(), local);
    ASSERT_EQ(engine->Start(), 0);
    EXPECT_TRUE(engine->IsRunning());
    EXPECT_GT(engine->LocalPort(), 0);
    PumpFor(100);
    engine->Destroy();
    engine->Destroy();
    EXPECT_FALSE(engine->IsRunning());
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
  for (const Case& c : {Case{"s3cret-Pw", true, 200}, Case{"wrong", false, 401}}) {
    SCOPED_TRACE(c.password);
    SippPeer registrar("service.xml", "", 1);
    ASSERT_TRUE(registrar.started());
    EngineProbe probe;
    EngineUnderTest engine(&probe);
    const int account = engine.AddServiceAccount(registrar.address(), "1001", c.password);
    ASSERT_GE(account, 0);
    ASSERT_TRUE(PumpUntil([&] { return !probe.registrations.empty(); }, 15000));
    EXPECT_EQ(probe.registrations[0].accountId, account);
    EXPECT_EQ(probe.registrations[0].registered, c.registered);
    EXPECT_EQ(probe.registrations[0].statusCode, c.status);
  }
}

}  // namespace
}  // namespace siptest
