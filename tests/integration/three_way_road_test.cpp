// A three-way call as its three parties hear it and as the wire carries it:
// the far ends play tones of their own and keep what they hear, the speaker
// is recorded, and the fake service lists every request it saw.
#include <QJsonObject>
#include <QTest>

#include <algorithm>
#include <map>
#include <set>

#include "pages/page_registry.h"
#include "pages/calling/duofang.h"
#include "pages/calling/main_phone_ids.h"
#include "session/command_channel.h"
#include "session/session_state.h"
#include "tests/integration/audio_road_fixture.h"

using kivola::test::kReadyMs;

namespace {

using kivola::test::CallRecord;
using kivola::test::SipRequest;

constexpr const char* kFirstNumber = "02188880011";
constexpr const char* kThirdNumber = "02188880012";

class ThreeWayRoad : public AudioRoad {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AudioRoad::SetUp());
    ASSERT_TRUE(pulse_->SetSourceVolume(65536));
    ASSERT_TRUE(pulse_->SetSinkVolume(65536));
    ASSERT_NO_FATAL_FAILURE(LogIn());
    service_.ScriptNumber(kFirstNumber, "answer", 0, "tone", kFirstPartyHz);
    service_.ScriptNumber(kThirdNumber, "answer", 0, "tone", kThirdPartyHz);
    voice_ = pulse_->PlayIntoMicrophone(kVoiceHz, 120);
    speaker_ = pulse_->RecordSpeaker();
    ASSERT_TRUE(voice_ && speaker_);
  }

  // The softphone call to the first party, and the third party added.
  void TalkWithBoth() {
    ASSERT_NO_FATAL_FAILURE(CallAndTalk(kFirstNumber));
    first_ = FarEndOf(kFirstNumber);
    ASSERT_NE(first_, -1);
    ASSERT_TRUE(AddThirdParty(kThirdNumber));
    third_ = FarEndOf(kThirdNumber);
    ASSERT_NE(third_, -1);
  }

  // The two far ends hear each other and the user.
  void ExpectFarEndsHearEachOtherAndTheUser(const char* when) {
    SCOPED_TRACE(when);
    EXPECT_TRUE(FarEndHears(first_, kThirdPartyHz, true)) << "the first party hears the third";
    EXPECT_TRUE(FarEndHears(third_, kFirstPartyHz, true)) << "the third party hears the first";
    EXPECT_TRUE(FarEndHears(first_, kVoiceHz, true)) << "the first party hears the user";
    EXPECT_TRUE(FarEndHears(third_, kVoiceHz, true)) << "the third party hears the user";
  }

  void ExpectSpeaker(bool plays, const char* when) {
    SCOPED_TRACE(when);
    EXPECT_TRUE(SpeakerPlays(*speaker_, kFirstPartyHz, plays)) << "the first party on the speaker";
    EXPECT_TRUE(SpeakerPlays(*speaker_, kThirdPartyHz, plays)) << "the third party on the speaker";
  }

  // Waits until the fake service has seen the call to `number` end.
  bool Ended(const char* number) {
    return service_.WaitForCall([&](const CallRecord& c) { return c.number == number && c.state == "ended"; })
        .has_value();
  }

  // A call that must reach the service after every request sent before it:
  // once its INVITE is in, nothing the program sent earlier is still under way.
  void SendALaterRequest() {
    constexpr const char* kBusy = "02188880019";
    service_.ScriptNumber(kBusy, "busy");
    Dial(kBusy);
    EXPECT_TRUE(QTest::qWaitFor([] { return g_session.callId == -1; }, kReadyMs)) << "the busy call ends";
    EXPECT_TRUE(Ended(kBusy)) << service_.Log();
  }

  std::unique_ptr<QProcess> voice_;
  std::unique_ptr<PrivatePulse::Recording> speaker_;
  int first_ = -1;
  int third_ = -1;
};

// The requests of one dialog, by method, first sendings only.
std::map<std::string, std::multiset<std::string>> RequestsByCall(const std::vector<SipRequest>& requests) {
  std::map<std::string, std::multiset<std::string>> byCall;
  for (const SipRequest& request : requests) {
    if (request.retransmission) continue;
    byCall[request.raw.value("call_id").toString().toStdString()].insert(request.method.toStdString());
  }
  return byCall;
}

// Every INVITE the program sent (first or re-INVITE) was answered 200 by the
// fake service, so each must have its ACK with the same CSeq number.
void ExpectEveryInviteAcked(const std::vector<SipRequest>& requests) {
  std::set<std::string> invites;
  std::set<std::string> acks;
  for (const SipRequest& request : requests) {
    const std::string key = request.raw.value("call_id").toString().toStdString() + " " +
                            request.raw.value("cseq").toString().section(' ', 0, 0).toStdString();
    if (request.method == "INVITE") invites.insert(key);
    if (request.method == "ACK") acks.insert(key);
  }
  for (const std::string& invite : invites) EXPECT_EQ(acks.count(invite), 1u) << "INVITE " << invite << " is ACKed";
}

std::string CallIdOf(const std::vector<SipRequest>& requests, const char* number) {
  for (const SipRequest& request : requests) {
    if (request.method == "INVITE" && request.toUser == number) return request.raw.value("call_id").toString().toStdString();
  }
  return {};
}

TEST_F(ThreeWayRoad, TheSpeakerMuteSilencesOnlyWhatTheUserHears) {
  ASSERT_NO_FATAL_FAILURE(TalkWithBoth());
  ExpectFarEndsHearEachOtherAndTheUser("before the mute");
  ExpectSpeaker(true, "before the mute");

  ASSERT_NO_FATAL_FAILURE(ClickMute(IDC_PHONE_MUTE_SPEAKER, true));
  ExpectSpeaker(false, "muted");
  ExpectFarEndsHearEachOtherAndTheUser("muted");

  ASSERT_NO_FATAL_FAILURE(ClickMute(IDC_PHONE_MUTE_SPEAKER, false));
  ExpectSpeaker(true, "unmuted");
  ExpectFarEndsHearEachOtherAndTheUser("unmuted");
  ASSERT_NO_FATAL_FAILURE(HangUpAll());
}

TEST_F(ThreeWayRoad, ASpeakerMutedBeforeTheThirdPartyJoinsStaysMutedForTheUserAlone) {
  ASSERT_NO_FATAL_FAILURE(CallAndTalk(kFirstNumber));
  first_ = FarEndOf(kFirstNumber);
  ASSERT_NE(first_, -1);
  ASSERT_NO_FATAL_FAILURE(ClickMute(IDC_PHONE_MUTE_SPEAKER, true));
  EXPECT_TRUE(SpeakerPlays(*speaker_, kFirstPartyHz, false)) << "the two-party call is muted";
  ASSERT_TRUE(AddThirdParty(kThirdNumber));
  third_ = FarEndOf(kThirdNumber);
  ASSERT_NE(third_, -1);

  ExpectFarEndsHearEachOtherAndTheUser("joined while muted");
  ExpectSpeaker(false, "joined while muted");
  ASSERT_NO_FATAL_FAILURE(ClickMute(IDC_PHONE_MUTE_SPEAKER, false));
  ExpectSpeaker(true, "unmuted after the join");
  ASSERT_NO_FATAL_FAILURE(HangUpAll());
}

// However the main call ends, the third party's call ends with it: one BYE
// for each call, nothing else, and every answered INVITE acknowledged.
TEST_F(ThreeWayRoad, EndingTheMainCallEndsBothWithOneByeEach) {
  struct Road {
    const char* what;
    bool farEndHangsUp;
  };
  for (const Road& road : {Road{"the user hangs up", false}, Road{"the first party hangs up", true}}) {
    SCOPED_TRACE(road.what);
    service_.Clear();
    ASSERT_NO_FATAL_FAILURE(TalkWithBoth());
    ExpectFarEndsHearEachOtherAndTheUser("talking");
    const std::size_t seenBefore = service_.Requests().size();
    if (road.farEndHangsUp) {
      service_.Hangup(first_);
    } else {
      phone_->OnBnClickedHangup();
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return g_session.callId == -1 && g_session.duofangCallId == -1; }, kReadyMs));
    EXPECT_TRUE(Ended(kFirstNumber) && Ended(kThirdNumber)) << service_.Log();
    SendALaterRequest();

    const std::vector<SipRequest> requests = service_.Requests();
    const std::vector<SipRequest> after(requests.begin() + static_cast<std::ptrdiff_t>(seenBefore), requests.end());
    const auto byCall = RequestsByCall(after);
    const std::string firstCall = CallIdOf(requests, kFirstNumber);
    const std::string thirdCall = CallIdOf(requests, kThirdNumber);
    const std::multiset<std::string> bye{"BYE"};
    const std::multiset<std::string> none;
    EXPECT_EQ(byCall.count(firstCall) ? byCall.at(firstCall) : none, road.farEndHangsUp ? none : bye)
        << "the main call: " << service_.Log();
    EXPECT_EQ(byCall.count(thirdCall) ? byCall.at(thirdCall) : none, bye) << "the third party: " << service_.Log();
    ExpectEveryInviteAcked(requests);
    service_.Clear();
  }
}

// The user hangs up while the far ends still hold their answers to the
// re-INVITEs that joined the calls: each re-INVITE's 200 is ACKed when it
// comes, and only then does its call end, with one BYE.
TEST_F(ThreeWayRoad, HangingUpWhileTheJoinIsUnansweredAcksItThenEndsEachCallWithOneBye) {
  const QJsonObject hold{{"reinvite", "hold"}};
  service_.ScriptNumber(kFirstNumber, "answer", 0, "tone", kFirstPartyHz, hold);
  service_.ScriptNumber(kThirdNumber, "answer", 0, "tone", kThirdPartyHz, hold);
  ASSERT_NO_FATAL_FAILURE(TalkWithBoth());
  ASSERT_TRUE(FarEndsHoldReinvites({first_, third_}));
  const std::size_t seenBefore = service_.Requests().size();

  phone_->OnBnClickedHangup();
  // A request the program sends after the click on the same socket: once it
  // is in, so is anything the click sent.
  const auto pings = [&] {
    const std::vector<kivola::test::ServiceMessage> messages = service_.Messages();
    return std::count_if(messages.begin(), messages.end(), [](const auto& m) { return m.body.startsWith("ping,"); });
  };
  const auto pingsBefore = pings();
  SendServiceCommand(PingCommand());
  ASSERT_TRUE(QTest::qWaitFor([&] { return pings() > pingsBefore; }, kReadyMs));
  const std::vector<SipRequest> atTheClick = service_.Requests();
  EXPECT_TRUE(std::none_of(atTheClick.begin() + static_cast<std::ptrdiff_t>(seenBefore), atTheClick.end(),
                           [](const SipRequest& r) { return r.method == "BYE"; }))
      << "no BYE crosses an unanswered re-INVITE: " << service_.Log();

  EXPECT_EQ(service_.ReleaseReinvites(), 2);
  ASSERT_TRUE(QTest::qWaitFor([] { return g_session.callId == -1 && g_session.duofangCallId == -1; }, kReadyMs));
  EXPECT_TRUE(Ended(kFirstNumber) && Ended(kThirdNumber)) << service_.Log();
  ASSERT_NO_FATAL_FAILURE(SendALaterRequest());

  const std::vector<SipRequest> requests = service_.Requests();
  const auto byCall = RequestsByCall({requests.begin() + static_cast<std::ptrdiff_t>(seenBefore), requests.end()});
  const std::multiset<std::string> ackThenBye{"ACK", "BYE"};
  for (const char* number : {kFirstNumber, kThirdNumber}) {
    const std::string callId = CallIdOf(requests, number);
    EXPECT_EQ(byCall.count(callId) ? byCall.at(callId) : std::multiset<std::string>{}, ackThenBye)
        << number << ": " << service_.Log();
  }
  ExpectEveryInviteAcked(requests);
}

TEST_F(ThreeWayRoad, TheThirdPartyLeavesAndTheCallGoesOnWithoutAnotherInvite) {
  ASSERT_NO_FATAL_FAILURE(TalkWithBoth());
  ExpectFarEndsHearEachOtherAndTheUser("talking");
  const std::size_t seenBefore = service_.Requests().size();
  ASSERT_NE(g_pages.duofang, nullptr);
  g_pages.duofang->OnBnClickedHangup();
  ASSERT_TRUE(QTest::qWaitFor([] { return g_session.duofangCallId == -1; }, kReadyMs));
  ASSERT_TRUE(Ended(kThirdNumber));
  // The user and the first party still talk.
  EXPECT_TRUE(FarEndHears(first_, kVoiceHz, true));
  EXPECT_TRUE(FarEndHears(first_, kThirdPartyHz, false));
  EXPECT_TRUE(SpeakerPlays(*speaker_, kFirstPartyHz, true));
  EXPECT_NE(g_session.callId, -1);

  ASSERT_NO_FATAL_FAILURE(HangUpAll());
  ASSERT_TRUE(Ended(kFirstNumber));
  SendALaterRequest();
  const std::vector<SipRequest> requests = service_.Requests();
  const auto byCall = RequestsByCall({requests.begin() + static_cast<std::ptrdiff_t>(seenBefore), requests.end()});
  EXPECT_EQ(byCall.at(CallIdOf(requests, kThirdNumber)), std::multiset<std::string>{"BYE"});
  EXPECT_EQ(byCall.at(CallIdOf(requests, kFirstNumber)), std::multiset<std::string>{"BYE"});
  ExpectEveryInviteAcked(requests);
}

}  // namespace
