/*
 * Implements the AudioRoad helpers, which log in with the real SIP engine against the fake service
 * on a private PulseAudio server. SetUp takes the sound server from a global test environment,
 * then runs the login fixture's setup, starts the demo service and installs the engine. LogIn must
 * come before every other helper, since they all use phone_. The listening helpers measure a
 * tone's amplitude over the last half second of samples and poll until it clears kHeard or falls
 * below kSilent.
 */
#include "tests/integration/audio_road_fixture.h"

#include <QComboBox>
#include <QProgressBar>
#include <QTest>

#include <algorithm>

#include "pages/page_registry.h"
#include "pages/calling/dial_rules.h"
#include "pages/calling/duofang.h"
#include "pages/calling/duofang_ids.h"
#include "pages/calling/main_phone_ids.h"
#include "session/session_state.h"
#include "session/sip_agent.h"
#include "tests/support/demo_service.h"
#include "tests/support/user_input.h"

using kivola::test::kReadyMs;

namespace {

// Registering at namespace scope runs before main, so gtest sets the environment up before any
// test. The pointer is kept only to make the call.
const auto* const kPulseEnvironment = ::testing::AddGlobalTestEnvironment(new PulseEnvironment);

}  // namespace

void AudioRoad::SetUp() {
  pulse_ = PulseEnvironment::Pulse();
  // A sound server that did not start stops SetUp before the login fixture runs.
  ASSERT_NE(pulse_, nullptr);
  ASSERT_NO_FATAL_FAILURE(LoginFixture::SetUp());
  ASSERT_TRUE(kivola::test::StartDemoService(service_)) << service_.LastError();
  InstallSipEngine(nullptr);
}

void AudioRoad::LogIn() {
  OpenWindow();
  TypeLoginAndPress("demo", "demo123");
  // Both pages must exist before phone_ is taken.
  ASSERT_TRUE(QTest::qWaitFor([] { return g_pages.mainPhone && g_pages.main; }, kReadyMs)) << service_.Log();
  phone_ = g_pages.mainPhone;
}

void AudioRoad::Dial(const char* number) {
  // An armed dial guard is fired rather than waited out.
  if (phone_->IsTimerArmed(TIMER_PHONE_DIAL_GUARD)) phone_->FireTimer(TIMER_PHONE_DIAL_GUARD);
  phone_->NumberBox()->setEditText(number);
  phone_->OnBnClickedCall();
}

void AudioRoad::CallAndTalk(const char* number) {
  Dial(number);
  // The click sets callId at once. A conference slot other than -1 is the sign that the call
  // talks.
  ASSERT_NE(g_session.callId, -1);
  ASSERT_TRUE(QTest::qWaitFor([] { return g_session.callConfSlot != -1; }, kReadyMs)) << service_.Log();
}

bool AudioRoad::AddThirdParty(const char* number) {
  const bool linkShown = QTest::qWaitFor([&] { return phone_->IsItemVisible(IDC_PHONE_THREE_WAY); }, kReadyMs);
  EXPECT_TRUE(linkShown) << "the three-way link shows once the call talks";
  if (!linkShown) return false;
  // Opens the pad only when it is not already open.
  if (!g_pages.duofang) phone_->SendCommand(IDC_PHONE_THREE_WAY, platform::Notify::Clicked);
  CDuofang* pad = g_pages.duofang;
  EXPECT_NE(pad, nullptr);
  if (!pad) return false;
  if (pad->IsTimerArmed(TIMER_DUOFANG_DIAL_GUARD)) pad->FireTimer(TIMER_DUOFANG_DIAL_GUARD);
  pad->NumberBox()->setEditText(number);
  pad->OnBnClickedCall();
  const QString talking = QStringLiteral("开始通话: ") + number;
  // g_pages.duofang is checked first, so a pad that has closed is never read.
  const bool talks = QTest::qWaitFor([&] { return g_pages.duofang && pad->ItemText(IDC_DUOFANG_LINE1) == talking; }, kReadyMs);
  EXPECT_TRUE(talks) << service_.Log();
  return talks;
}

int AudioRoad::FarEndOf(const char* number) {
  const auto call = service_.WaitForCall([&](const kivola::test::CallRecord& c) { return c.number == number; });
  return call ? call->id : -1;
}

// An empty list passes at once. Otherwise every id needs a call record with exactly one held
// re-INVITE.
bool AudioRoad::FarEndsHoldReinvites(std::initializer_list<int> farEnds) {
  const bool held = QTest::qWaitFor([&] {
    const std::vector<kivola::test::CallRecord> calls = service_.Calls();
    return std::all_of(farEnds.begin(), farEnds.end(), [&](int farEnd) {
      return std::any_of(calls.begin(), calls.end(), [&](const kivola::test::CallRecord& c) {
        return c.id == farEnd && c.raw.value("held_reinvites").toInt() == 1;
      });
    });
  }, kReadyMs);
  EXPECT_TRUE(held) << service_.Log();
  return held;
}

int AudioRoad::Meter(int id) const { return phone_->Item<QProgressBar>(id)->value(); }

void AudioRoad::ClickMute(int boxId, bool mute) {
  // Clicks only when the box differs from `mute`, then asserts the result, so a click that does
  // not toggle fails.
  if (phone_->IsItemChecked(boxId) != mute) {
    ASSERT_TRUE(user_input::Click(*phone_, boxId));
  }
  ASSERT_EQ(phone_->IsItemChecked(boxId), mute);
}

bool AudioRoad::FarEndHears(int farEnd, int hz, bool heard, int ms) {
  return QTest::qWaitFor([&] {
    // kHalfSecond is 4000 samples at 8000 Hz. A level between kSilent and kHeard satisfies neither
    // case, so polling goes on.
    const double level = ToneAmplitude(Tail(service_.Heard(farEnd), kHalfSecond), kRate, hz);
    return heard ? level > kHeard : level < kSilent;
  }, ms);
}

bool AudioRoad::SpeakerPlays(PrivatePulse::Recording& speaker, int hz, bool heard, int ms) {
  return QTest::qWaitFor([&] {
    const double level = ToneAmplitude(Tail(speaker.Samples(), kHalfSecond), kRate, hz);
    return heard ? level > kHeard : level < kSilent;
  }, ms);
}

void AudioRoad::HangUpAll() {
  // Hangs up only a softphone call that exists, then waits until both it and any three-way call
  // have ended.
  if (g_session.callId != -1) phone_->OnBnClickedHangup();
  ASSERT_TRUE(QTest::qWaitFor([] { return g_session.callId == -1 && g_session.duofangCallId == -1; }, kReadyMs));
}
