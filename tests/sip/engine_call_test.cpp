// Calls through the engine against sipp on 127.0.0.1: the program's state
// order and status codes, the id before the first report, answering.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <QEventLoop>
#include <QTimer>

#include "tests/sip/engine_probe.h"
#include "tests/sip/engine_test_support.h"
#include "tests/sip/sipp_peer.h"
#include "tests/support/ready_bound.h"

using kivola::test::kReadyMs;

namespace siptest {
namespace {

using sip::CallState;

// The search restarts one character after each match, so overlapping occurrences are counted too.
size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Each scenario drives one outgoing call to Disconnected and compares its whole state sequence and
// the last reported status code; media is expected only when the call was answered with 200.
TEST(EngineCalls, OutgoingStatesInOrderWithTheFinalStatus) {
  struct Case {
    const char* scenario;
    std::vector<CallState> states;
    int finalStatus;
  };
  const Case cases[] = {
      {"uas_answer.xml", {CallState::Calling, CallState::Early, CallState::Confirmed, CallState::Disconnected}, 200},
      {"uas_busy.xml", {CallState::Calling, CallState::Early, CallState::Disconnected}, 486},
      {"uas_unknown.xml", {CallState::Calling, CallState::Disconnected}, 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    SippPeer peer(c.scenario, "", 1);
    ASSERT_TRUE(peer.started());
    EngineProbe probe;
    EngineUnderTest engine(&probe);
    int heldId = -1;
    bool idHeldAtFirstReport = false;
    // The check runs while the first state report is handled (states holds one entry), so it
    // passes only if MakeCall stored the call id in heldId before reporting anything.
    probe.onState = [&](int callId, const sip::CallInfo&) {
      if (probe.states.size() == 1) idHeldAtFirstReport = heldId == callId;
    };
    ASSERT_EQ(engine->MakeCall(engine.localAccount(), "sip:1001@" + peer.address(), &heldId), 0);
    ASSERT_GE(heldId, 0);
    EXPECT_TRUE(idHeldAtFirstReport);
    ASSERT_TRUE(PumpUntil([&] { return probe.HasState(heldId, CallState::Disconnected); }, 15000));
    EXPECT_EQ(probe.StatesOf(heldId), c.states);
    EXPECT_EQ(probe.states.back().statusCode, c.finalStatus);
    const bool answered = c.finalStatus == 200;
    EXPECT_EQ(!probe.mediaActive.empty(), answered);
    EXPECT_TRUE(peer.WaitForSuccess(kReadyMs)) << peer.Errors();
  }
}

// Raising PCMA to 200 must put its payload type first in the audio format list, and an unknown
// codec name must be refused with a nonzero result; the peer's scenario only needs to receive the
// INVITE whose text is searched.
TEST(EngineCalls, RaisedCodecLeadsTheOffer) {
  SippPeer peer("uas_unknown.xml", "", 1);
  EngineProbe probe;
  EngineUnderTest engine(&probe);
  EXPECT_EQ(engine->SetCodecPriority("PCMA/8000", 200), 0);
  EXPECT_EQ(engine->CodecPriority("PCMA/8000"), 200);
  EXPECT_NE(engine->SetCodecPriority("NOPE/8000", 200), 0);
  int callId = -1;
  ASSERT_EQ(engine->MakeCall(engine.localAccount(), "sip:1001@" + peer.address(), &callId), 0);
  ASSERT_TRUE(peer.WaitForSuccess(kReadyMs)) << peer.Errors();
  EXPECT_NE(peer.Messages().find("m=audio "), std::string::npos);
  EXPECT_NE(peer.Messages().find(" RTP/AVP 8 "), std::string::npos);  // PCMA's payload type first
}

// Voice activity detection is off: the offer asks no peer for silent frames
// or comfort noise, on any codec.
TEST(EngineCalls, TheOfferAsksForEveryVoiceFrame) {
  SippPeer peer("uas_unknown.xml", "", 1);
  EngineProbe probe;
  EngineUnderTest engine(&probe);
  int callId = -1;
  ASSERT_EQ(engine->MakeCall(engine.localAccount(), "sip:1001@" + peer.address(), &callId), 0);
  ASSERT_TRUE(peer.WaitForSuccess(5000)) << peer.Errors();
  const std::string offer = peer.Messages();
  // Collects each line starting at an occurrence of `start`, cut at the next CR or LF, across all
  // messages the peer recorded.
  const auto lines = [&offer](const std::string& start) {
    std::vector<std::string> found;
    for (std::size_t at = offer.find(start); at != std::string::npos; at = offer.find(start, at + 1)) {
      found.push_back(offer.substr(at, offer.find_first_of("\r\n", at) - at));
    }
    return found;
  };
  // For "a=rtpmap:8 PCMA/8000", offset 9 skips the "a=rtpmap:" prefix, giving the key "8" and the
  // value "PCMA/8000".
  std::map<std::string, std::string> codecOf;  // payload number -> codec
  for (const std::string& line : lines("a=rtpmap:")) {
    const std::size_t space = line.find(' ');
    codecOf[line.substr(9, space - 9)] = line.substr(space + 1);
  }
  ASSERT_FALSE(codecOf.empty()) << offer;
  int speex = 0;
  for (const auto& [number, codec] : codecOf) {
    // rfind from position 0 tests for a prefix, so "CN/8000" fails here while a codec name only
    // containing "CN" elsewhere does not.
    EXPECT_NE(codec.rfind("CN/", 0), 0u) << "no comfort noise is offered";
    if (codec.rfind("speex/", 0) == 0) ++speex;
  }
  EXPECT_GT(speex, 0) << offer;
  for (const std::string& line : lines("a=fmtp:")) {
    // Offset 7 skips "a=fmtp:"; a number missing from codecOf maps to an empty codec through
    // operator[], so only the vbr, annexb and usedtx checks below apply to it.
    const std::string number = line.substr(7, line.find(' ') - 7);
    const std::string codec = codecOf[number];
    SCOPED_TRACE(line);
    if (codec.rfind("speex/", 0) == 0) {
      EXPECT_NE(line.find("vbr=off"), std::string::npos);
    }
    if (codec.rfind("G729/", 0) == 0) {
      EXPECT_NE(line.find("annexb=no"), std::string::npos);
    }
    EXPECT_EQ(line.find("vbr=on"), std::string::npos);
    EXPECT_EQ(line.find("annexb=yes"), std::string::npos);
    EXPECT_EQ(line.find("usedtx=1"), std::string::npos);
  }
}

// The probe answers 180 from inside the incoming-call callback, so the call is already Early when
// the test looks; the later 200 comes from the test itself.
TEST(EngineCalls, IncomingCallAnsweredWithRingingThenOk) {
  EngineProbe probe;
  EngineUnderTest engine(&probe);
  probe.onIncoming = [&](int callId) { EXPECT_EQ(engine->Answer(callId, 180), 0); };
  SippPeer caller("uac_call.xml", engine.address(), 1);
  ASSERT_TRUE(caller.started());
  ASSERT_TRUE(PumpUntil([&] { return !probe.incoming.empty(); }));
  const int callId = probe.incoming[0];
  EXPECT_EQ(probe.StatesOf(callId), std::vector<CallState>{CallState::Early});

  sip::CallInfo info;
  ASSERT_EQ(engine->GetCallInfo(callId, &info), 0);
  EXPECT_TRUE(info.incoming);
  EXPECT_EQ(info.remoteInfo, "\"Alice\" <sip:1001@" + caller.address() + ">");

  ASSERT_EQ(engine->Answer(callId, 200), 0);
  ASSERT_TRUE(PumpUntil([&] { return probe.HasState(callId, CallState::Disconnected); }, 15000));
  EXPECT_EQ(probe.StatesOf(callId),
            (std::vector<CallState>{CallState::Early, CallState::Confirmed, CallState::Disconnected}));
  EXPECT_EQ(probe.states.back().statusCode, 200);
  ASSERT_TRUE(caller.WaitForSuccess(kReadyMs)) << caller.Errors();
  // The program's own 180 is the only one: the engine sends none itself.
  EXPECT_EQ(Count(caller.Messages(), "SIP/2.0 180 "), 1u);
}

// A handler that runs a nested QEventLoop for 600 ms on Early stands in for a modal dialog; depth
// marks that nesting, so any state report arriving while the loop runs sets reentered. The caller
// cancels during that time, and the cancellation must be reported only after the handler returns,
// ending with status 487.
TEST(EngineCalls, NestedEventLoopInsideACallbackDoesNotReenterTheEngine) {
  EngineProbe probe;
  EngineUnderTest engine(&probe);
  int depth = 0;
  bool reentered = false;
  probe.onState = [&](int, const sip::CallInfo& info) {
    if (depth > 0) reentered = true;
    if (info.state != CallState::Early) return;
    // What a modal box opened by the program does; the caller gives up meanwhile.
    ++depth;
    QEventLoop loop;
    QTimer::singleShot(600, &loop, &QEventLoop::quit);
    loop.exec();
    --depth;
  };
  SippPeer caller("uac_cancel.xml", engine.address(), 1);
  ASSERT_TRUE(caller.started());
  ASSERT_TRUE(PumpUntil([&] { return !probe.incoming.empty(); }));
  const int callId = probe.incoming[0];
  ASSERT_EQ(engine->Answer(callId, 180), 0);  // reports EARLY, whose handler spins the loop
  ASSERT_TRUE(PumpUntil([&] { return probe.HasState(callId, CallState::Disconnected); }));
  EXPECT_FALSE(reentered);
  EXPECT_EQ(probe.states.back().statusCode, 487);
  EXPECT_TRUE(caller.WaitForSuccess(kReadyMs)) << caller.Errors();
}

}  // namespace
}  // namespace siptest
