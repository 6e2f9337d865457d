// Logged in against the fake service with the real SIP engine on a private
// sound server: far ends that play tones and keep what they hear, a tone in
// the microphone, and the speaker recorded. What the user does must change
// what is heard, so every check listens to the sound itself.
#pragma once

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "pages/calling/main_phone.h"
#include "tests/app/login_fixture.h"
#include "tests/support/fake_service.h"
#include "tests/support/private_pulse.h"
#include "tests/support/ready_bound.h"

class AudioRoad : public LoginFixture {
 protected:
  static constexpr int kRate = 8000;
  static constexpr int kVoiceHz = 1000;       // the local user's microphone
  static constexpr int kFirstPartyHz = 440;   // the softphone call's far end
  static constexpr int kThirdPartyHz = 660;   // the three-way call's far end
  static constexpr double kHeard = 0.01;      // a tone this strong is heard
  static constexpr double kSilent = 0.003;    // below this it is not
  static constexpr std::size_t kHalfSecond = kRate / 2;

  void SetUp() override;

  void LogIn();
  // Dials `number` from the softphone page.
  void Dial(const char* number);
  // Places a call from the softphone page and waits until it talks.
  void CallAndTalk(const char* number);
  // Opens the three-way pad from the softphone page, calls `number` from it
  // and waits until the third party talks; false (with a failure) otherwise.
  bool AddThirdParty(const char* number);
  // The fake service's id of the call to `number`, -1 when none came.
  int FarEndOf(const char* number);
  // Waits until each of these far ends (numbers scripted {"reinvite": "hold"})
  // keeps the answer to a re-INVITE of the program's waiting.
  bool FarEndsHoldReinvites(std::initializer_list<int> farEnds);
  int Meter(int id) const;
  // Ticks or unticks a mute box with a click, as the user does.
  void ClickMute(int boxId, bool mute);

  // Waits until what the far end heard in its last half second meets `heard`.
  bool FarEndHears(int farEnd, int hz, bool heard, int ms = kivola::test::kReadyMs);
  bool SpeakerPlays(PrivatePulse::Recording& speaker, int hz, bool heard, int ms = kivola::test::kReadyMs);
  void HangUpAll();

  kivola::test::FakeService service_;
  CMainPhone* phone_ = nullptr;
  PrivatePulse* pulse_ = nullptr;
};
