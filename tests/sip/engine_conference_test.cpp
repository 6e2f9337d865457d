// Three-way calling: two calls of a registered account joined on the bridge
// form a local conference; calls of the local account are not joined.
#include <gtest/gtest.h>

#include "tests/sip/engine_probe.h"
#include "tests/sip/engine_test_support.h"
#include "tests/sip/sipp_peer.h"
#include "tests/support/ready_bound.h"

using kivola::test::kReadyMs;

namespace siptest {
namespace {

using sip::CallState;

// The account registers with the scenario's server before any call; the first registration report
// is awaited and must be a success.
TEST(EngineConference, TwoRegisteredCallsJoinAndEndCleanly) {
  SippPeer server("service.xml", "", 3);
  ASSERT_TRUE(server.started());
  EngineProbe probe;
  EngineUnderTest engine(&probe);
  const int account = engine.AddServiceAccount(server.address(), "1001", "s3cret-Pw");
  ASSERT_TRUE(PumpUntil([&] { return !probe.registrations.empty(); }));
  ASSERT_TRUE(probe.registrations[0].registered);

  // The program's media handler: every call with media is joined with every other.
  std::vector<int> joinResults;
  // When the second call gets media, the first already has media, so it is connected to the first
  // in both directions, giving the two join results checked below; the first call's own media
  // event finds no other call to join.
  probe.onMedia = [&](int callId, const sip::CallInfo& info) {
    for (const int other : engine->EnumCalls()) {
      if (other == callId || !engine->CallHasMedia(other)) continue;
      joinResults.push_back(engine->ConfConnect(info.confSlot, engine->CallConfPort(other)));
      joinResults.push_back(engine->ConfConnect(engine->CallConfPort(other), info.confSlot));
    }
  };
  int first = -1;
  int second = -1;
  ASSERT_EQ(engine->MakeCall(account, "sip:2001@" + server.address(), &first), 0);
  ASSERT_TRUE(PumpUntil([&] { return engine->CallHasMedia(first); }));
  ASSERT_EQ(engine->MakeCall(account, "sip:2002@" + server.address(), &second), 0);
  // Waiting on joinResults as well makes sure the second call's media handler has run, not only
  // that its media exists.
  ASSERT_TRUE(PumpUntil([&] { return engine->CallHasMedia(second) && !joinResults.empty(); }));
  PumpFor(1000);  // the conference settles its media
  EXPECT_EQ(joinResults[0], 0);
  EXPECT_EQ(joinResults[1], 0);
  sip::CallInfo info;
  for (const int call : {first, second}) {
    ASSERT_EQ(engine->GetCallInfo(call, &info), 0);
    EXPECT_EQ(info.state, CallState::Confirmed);
  }

  // Calls are hung up in reverse order, each awaited until Disconnected, and the server's scenario
  // must then finish without errors.
  EXPECT_EQ(engine->Hangup(second, 0), 0);
  ASSERT_TRUE(PumpUntil([&] { return probe.HasState(second, CallState::Disconnected); }));
  EXPECT_EQ(engine->Hangup(first, 0), 0);
  ASSERT_TRUE(PumpUntil([&] { return probe.HasState(first, CallState::Disconnected); }));
  EXPECT_TRUE(server.WaitForSuccess(kReadyMs)) << server.Errors();
}

// No onMedia handler is set here, so nothing joins the two calls first; the direct ConfConnect
// between calls of the local account must fail with a nonzero result, and both calls are then
// waited on until Disconnected without the test hanging up either.
TEST(EngineConference, CallsOfTheLocalAccountAreNotJoined) {
  SippPeer a("uas_answer_quiet.xml", "", 1);
  SippPeer b("uas_answer_quiet.xml", "", 1);
  EngineProbe probe;
  EngineUnderTest engine(&probe);
  int first = -1;
  int second = -1;
  ASSERT_EQ(engine->MakeCall(engine.localAccount(), "sip:1@" + a.address(), &first), 0);
  ASSERT_EQ(engine->MakeCall(engine.localAccount(), "sip:2@" + b.address(), &second), 0);
  ASSERT_TRUE(PumpUntil([&] { return engine->CallHasMedia(first) && engine->CallHasMedia(second); }));
  EXPECT_NE(engine->ConfConnect(engine->CallConfPort(first), engine->CallConfPort(second)), 0);
  ASSERT_TRUE(PumpUntil([&] {
    return probe.HasState(first, CallState::Disconnected) && probe.HasState(second, CallState::Disconnected);
  }));
}

}  // namespace
}  // namespace siptest
