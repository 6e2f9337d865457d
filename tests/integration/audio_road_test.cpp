// The softphone's audio controls on a real sound card: a private PulseAudio
// with null sinks, the real SIP engine, and the fake service's far ends that
// play tones and keep what they hear. What the user touches must change what
// is heard: volumes are read back from the sound server, mutes are checked on
// the RTP the far end receives and on what the speaker plays.
#include <QApplication>
#include <QComboBox>
#include <QProgressBar>
#include <QSlider>
#include <QTest>

#include <thread>

#include "pages/calling/duofang.h"
#include "pages/calling/duofang_ids.h"
#include "pages/calling/main_phone.h"
#include "pages/calling/main_phone_ids.h"
#include "pages/calling/phone_audio.h"
#include "pages/page_registry.h"
#include "resources/resource.h"
#include "session/database.h"
#include "session/session_state.h"
#include "session/sip_agent.h"
#include "tests/integration/audio_road_fixture.h"
#include "tests/support/band_sound.h"
#include "tests/support/call_record_rows.h"
#include "tests/support/cpu_load.h"
#include "tests/support/ready_bound.h"
#include "tests/support/wav_reader.h"

using kivola::test::kReadyMs;

namespace {

using kivola::test::CallRecord;

TEST_F(AudioRoad, SavedVolumesAndDevicesAreAppliedAtStartAndTheSlidersMoveTheServersVolumes) {
  Seed("UPDATE audio SET shengka1='*', shengka2='*', vol='40000', mic='20000' WHERE id=1");
  ASSERT_TRUE(pulse_->SetSinkVolume(10000));
  ASSERT_TRUE(pulse_->SetSourceVolume(10000));
  ASSERT_NO_FATAL_FAILURE(LogIn());
  ASSERT_NE(g_primaryMixer, nullptr) << "the sound server's mixer opens";
  auto* speaker = phone_->Item<QSlider>(IDC_PHONE_SPEAKER);
  auto* mic = phone_->Item<QSlider>(IDC_PHONE_MIC);
  EXPECT_EQ(speaker->maximum(), 65535);
  EXPECT_EQ(speaker->value(), 40000);
  EXPECT_EQ(mic->value(), 20000);
  // The server counts 65536 for full volume: one unit may round.
  EXPECT_NEAR(pulse_->SinkVolume(), 40000, 1);
  EXPECT_NEAR(pulse_->SourceVolume(), 20000, 1);

  struct Move {
    QSlider* slider;
    int position;
    bool sink;
    int expected;
  };
  for (const Move& move : {Move{speaker, 65535, true, 65536}, Move{speaker, 0, true, 0}, Move{mic, 65535, false, 65536},
                           Move{mic, 12345, false, 12345}}) {
    move.slider->setValue(move.position);
    EXPECT_NEAR(move.sink ? pulse_->SinkVolume() : pulse_->SourceVolume(), move.expected, 1) << move.position;
  }
  EXPECT_EQ(g_session.speakerVolume, 0);
  EXPECT_EQ(g_session.micVolume, 12345);
}

TEST_F(AudioRoad, AClickOnTheGrooveOrAPageKeyMovesAFifthAnArrowAStepAndTheServerFollows) {
  Seed("UPDATE audio SET shengka1='*', shengka2='*', vol='30000', mic='30000' WHERE id=1");
  LogIn();
  ASSERT_NE(g_primaryMixer, nullptr);
  constexpr int kFifth = 65535 / 5;
  constexpr int kStep = 65535 / 50;
  for (const bool speaker : {true, false}) {
    SCOPED_TRACE(speaker ? "speaker" : "microphone");
    auto* slider = phone_->Item<QSlider>(speaker ? IDC_PHONE_SPEAKER : IDC_PHONE_MIC);
    const auto heard = [&] { return speaker ? pulse_->SinkVolume() : pulse_->SourceVolume(); };
    QApplication::setActiveWindow(slider->window());
    // On the groove, right and left of the handle, where the eye finds it.
    const QPoint right(slider->width() - 4, slider->height() / 2);
    const QPoint left(3, slider->height() / 2);

    QTest::mouseClick(slider, Qt::LeftButton, {}, right);
    EXPECT_EQ(slider->value(), 30000 + kFifth);
    EXPECT_NEAR(heard(), 30000 + kFifth, 1);
    ASSERT_TRUE(slider->hasFocus()) << "the click gives the slider the keys";
    struct Press {
      Qt::Key key;
      int value;
    };
    for (const Press& press : {Press{Qt::Key_PageDown, 30000}, Press{Qt::Key_PageUp, 30000 + kFifth},
                               Press{Qt::Key_Right, 30000 + kFifth + kStep}, Press{Qt::Key_Left, 30000 + kFifth},
                               Press{Qt::Key_Up, 30000 + kFifth + kStep}, Press{Qt::Key_Down, 30000 + kFifth}}) {
      SCOPED_TRACE(press.key);
      QTest::keyClick(slider, press.key);
      EXPECT_EQ(slider->value(), press.value);
      EXPECT_NEAR(heard(), press.value, 1);
    }
    QTest::mouseClick(slider, Qt::LeftButton, {}, left);
    EXPECT_EQ(slider->value(), 30000);
    EXPECT_NEAR(heard(), 30000, 1);
  }
  EXPECT_EQ(g_session.speakerVolume, 30000);
  EXPECT_EQ(g_session.micVolume, 30000);
}

TEST_F(AudioRoad, WithoutASavedRowNoVolumeIsTouchedAndTheSlidersShowTheCard) {
  Seed("DELETE FROM audio");
  ASSERT_TRUE(pulse_->SetSinkVolume(30000));
  ASSERT_TRUE(pulse_->SetSourceVolume(25000));
  ASSERT_NO_FATAL_FAILURE(LogIn());
  EXPECT_NEAR(pulse_->SinkVolume(), 30000, 1);
  EXPECT_NEAR(pulse_->SourceVolume(), 25000, 1);
  EXPECT_NEAR(phone_->Item<QSlider>(IDC_PHONE_SPEAKER)->value(), 30000, 1);
  EXPECT_NEAR(phone_->Item<QSlider>(IDC_PHONE_MIC)->value(), 25000, 1);
}

TEST_F(AudioRoad, MetersFollowTheCallAndTheMicrophoneMuteSilencesWhatTheFarEndHears) {
  ASSERT_TRUE(pulse_->SetSourceVolume(65536));
  ASSERT_NO_FATAL_FAILURE(LogIn());
  EXPECT_EQ(Meter(IDC_PHONE_LEVEL_RX), 0);
  EXPECT_EQ(Meter(IDC_PHONE_LEVEL_TX), 0);
  service_.ScriptNumber("02188880001", "answer", 0, "tone", kFirstPartyHz);
  const auto voice = pulse_->PlayIntoMicrophone(kVoiceHz, 30);
  ASSERT_NE(voice, nullptr);
  ASSERT_NO_FATAL_FAILURE(CallAndTalk("02188880001"));
  const int farEnd = FarEndOf("02188880001");
  ASSERT_NE(farEnd, -1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Meter(IDC_PHONE_LEVEL_RX) > 0; }, kReadyMs)) << "the far end's tone";
  EXPECT_TRUE(QTest::qWaitFor([&] { return Meter(IDC_PHONE_LEVEL_TX) > 0; }, kReadyMs)) << "the microphone";
  EXPECT_TRUE(g_session.micLevelSeen);
  ASSERT_TRUE(FarEndHears(farEnd, kVoiceHz, true)) << "the far end hears the microphone";

  phone_->CheckItem(IDC_PHONE_MUTE_MIC, true);
  phone_->SendCommand(IDC_PHONE_MUTE_MIC, platform::Notify::Clicked);
  EXPECT_TRUE(FarEndHears(farEnd, kVoiceHz, false)) << "muted: the far end hears nothing";
  EXPECT_TRUE(QTest::qWaitFor([&] { return Meter(IDC_PHONE_LEVEL_TX) == 0; }, kReadyMs)) << "muted: the meter drops";
  EXPECT_GT(Meter(IDC_PHONE_LEVEL_RX), 0) << "the far end is still heard";

  phone_->CheckItem(IDC_PHONE_MUTE_MIC, false);
  phone_->SendCommand(IDC_PHONE_MUTE_MIC, platform::Notify::Clicked);
  EXPECT_TRUE(FarEndHears(farEnd, kVoiceHz, true)) << "unmuted: heard again";
  HangUpAll();
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return Meter(IDC_PHONE_LEVEL_RX) == 0 && Meter(IDC_PHONE_LEVEL_TX) == 0; }, kReadyMs));
}

TEST_F(AudioRoad, TheSpeakerMuteSilencesTheSpeaker) {
  ASSERT_NO_FATAL_FAILURE(LogIn());
  ASSERT_TRUE(pulse_->SetSinkVolume(65536));
  service_.ScriptNumber("02188880002", "answer", 0, "tone", kFirstPartyHz);
  const auto speaker = pulse_->RecordSpeaker();
  ASSERT_NE(speaker, nullptr);
  const auto muteSpeaker = [&](bool mute) {
    phone_->CheckItem(IDC_PHONE_MUTE_SPEAKER, mute);
    phone_->SendCommand(IDC_PHONE_MUTE_SPEAKER, platform::Notify::Clicked);
  };
  // Checked before the call: the call starts silent.
  muteSpeaker(true);
  ASSERT_NO_FATAL_FAILURE(CallAndTalk("02188880002"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Meter(IDC_PHONE_LEVEL_RX) > 0; }, kReadyMs)) << "the tone arrives";
  EXPECT_TRUE(SpeakerPlays(*speaker, kFirstPartyHz, false)) << "muted: the speaker is silent";
  muteSpeaker(false);
  EXPECT_TRUE(SpeakerPlays(*speaker, kFirstPartyHz, true)) << "unmuted: the far end is heard";
  muteSpeaker(true);
  EXPECT_TRUE(SpeakerPlays(*speaker, kFirstPartyHz, false)) << "muted again";
  muteSpeaker(false);
  HangUpAll();
}

TEST_F(AudioRoad, AThirdPartyJoinsTheCallEveryoneHearsTheOtherTwoAndItEndsWithTheCall) {
  ASSERT_TRUE(pulse_->SetSourceVolume(65536));
  ASSERT_TRUE(pulse_->SetSinkVolume(65536));
  ASSERT_NO_FATAL_FAILURE(LogIn());
  service_.ScriptNumber("02188880003", "answer", 0, "tone", kFirstPartyHz);
  service_.ScriptNumber("02188880004", "answer", 0, "tone", kThirdPartyHz);
  const auto voice = pulse_->PlayIntoMicrophone(kVoiceHz, 30);
  const auto speaker = pulse_->RecordSpeaker();
  ASSERT_TRUE(voice && speaker);
  ASSERT_NO_FATAL_FAILURE(CallAndTalk("02188880003"));
  const int first = FarEndOf("02188880003");
  ASSERT_TRUE(QTest::qWaitFor([&] { return phone_->IsItemVisible(IDC_PHONE_THREE_WAY); }, kReadyMs));

  phone_->SendCommand(IDC_PHONE_THREE_WAY, platform::Notify::Clicked);
  CDuofang* pad = g_pages.duofang;
  ASSERT_NE(pad, nullptr);
  pad->NumberBox()->setEditText("02188880004");
  pad->OnBnClickedCall();
  ASSERT_NE(g_session.duofangCallId, -1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pad->ItemText(IDC_DUOFANG_LINE1) == "开始通话: 02188880004"; }, kReadyMs))
      << service_.Log();
  const int third = FarEndOf("02188880004");
  ASSERT_NE(third, -1);

  // Each party hears the two others: the first party the user and the third
  // party, the third party the user and the first, the user both.
  EXPECT_TRUE(FarEndHears(first, kVoiceHz, true)) << "first party hears the user";
  EXPECT_TRUE(FarEndHears(first, kThirdPartyHz, true)) << "first party hears the third";
  EXPECT_TRUE(FarEndHears(third, kVoiceHz, true)) << "third party hears the user";
  EXPECT_TRUE(FarEndHears(third, kFirstPartyHz, true)) << "third party hears the first";
  EXPECT_TRUE(SpeakerPlays(*speaker, kFirstPartyHz, true)) << "the user hears the first party";
  EXPECT_TRUE(SpeakerPlays(*speaker, kThirdPartyHz, true)) << "the user hears the third party";
  sip::CallInfo info;
  ASSERT_EQ(SipAgent()->GetCallInfo(g_session.callId, &info), 0);
  EXPECT_EQ(info.mediaStatus, sip::MediaStatus::Active) << "the first call is not on hold";

  // Ending the softphone call ends the third party's call and closes the pad.
  phone_->OnBnClickedHangup();
  ASSERT_TRUE(QTest::qWaitFor([] { return g_session.callId == -1 && g_session.duofangCallId == -1; }, kReadyMs));
  EXPECT_TRUE(QTest::qWaitFor([] { return g_pages.duofang == nullptr; }, kReadyMs));
  std::vector<std::string> rows = CallRecordRows({"callphone", "lx", "calltype"});
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"02188880003|1|soft", "02188880004|1|soft"}));
  EXPECT_TRUE(
      service_.WaitForCall([](const CallRecord& c) { return c.number == "02188880004" && c.state == "ended"; }));
}

}  // namespace

namespace {

TEST_F(AudioRoad, TheUsersVoiceGoesOutAtTheMicrophonesLevelWhenThereIsNoEchoToCancel) {
  ASSERT_NO_FATAL_FAILURE(LogIn());
  ASSERT_TRUE(pulse_->SetSourceVolume(65536));
  // A silent far end: nothing comes back that could echo.
  service_.ScriptNumber("02188880005", "answer", 0, "none");
  // A steady voice is what a noise suppressor would learn to take away.
  const auto voice = pulse_->PlayIntoMicrophone(kVoiceHz, 30, PrivatePulse::Voice::Steady);
  const auto microphone = pulse_->RecordMicrophone();
  ASSERT_TRUE(voice && microphone);
  ASSERT_NO_FATAL_FAILURE(CallAndTalk("02188880005"));
  const int farEnd = FarEndOf("02188880005");
  ASSERT_NE(farEnd, -1);
  // Well past the first second, where the level used to drop by 15 dB.
  constexpr std::size_t kThreeSeconds = 3 * kRate;
  ASSERT_TRUE(QTest::qWaitFor([&] { return service_.Heard(farEnd).size() >= 2 * kThreeSeconds; }, kReadyMs))
      << service_.Log();
  const double sent = RmsLevel(Tail(service_.Heard(farEnd), kThreeSeconds));
  const double given = RmsLevel(Tail(microphone->Samples(), kThreeSeconds));
  ASSERT_GT(given, 0.05) << "the microphone hears the voice";
  EXPECT_NEAR(Decibels(sent, given), 0, 2) << "sent " << sent << ", the microphone gives " << given;
  ASSERT_NO_FATAL_FAILURE(HangUpAll());
}

// A far end's steady tone, on a machine busy with other work: the speaker
// plays it whole and the recording keeps it whole. A sound path that drops
// or repeats samples moves the tone's phase and its pitch; one that cannot
// keep up leaves holes.
TEST_F(AudioRoad, TheFarEndsToneComesThroughWholeToTheSpeakerAndTheRecording) {
  constexpr int kToneHz = 1000;
  constexpr int kMonitorRate = 16000;
  constexpr int kSeconds = 10;
  ASSERT_NO_FATAL_FAILURE(LogIn());
  // The far end answers once the program's dial sound is over: the speaker
  // plays that too, and over the tone it would count as damage.
  service_.ScriptNumber("02188880007", "answer_after", 2000, "tone", kToneHz);
  phone_->CheckItem(IDC_PHONE_RECORD, true);
  phone_->SendCommand(IDC_PHONE_RECORD, platform::Notify::Clicked);
  const auto speaker = pulse_->RecordSpeaker(kMonitorRate);
  ASSERT_NE(speaker, nullptr);
  {
    const CpuLoad busy(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    ASSERT_NO_FATAL_FAILURE(CallAndTalk("02188880007"));
    const std::size_t atAnswer = speaker->Samples().size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return speaker->Samples().size() >= atAnswer + kSeconds * kMonitorRate; },
                                kReadyMs + kSeconds * 1000));
    ASSERT_NO_FATAL_FAILURE(HangUpAll());
  }
  const WavContent recording =
      ReadWavFile(QString::fromStdString(g_session.recordFolder + g_session.recordingFileName));
  ASSERT_TRUE(recording.valid) << g_session.recordingFileName;
  struct Heard {
    const char* where;
    ToneContinuity tone;
  };
  for (const Heard& heard : {Heard{"speaker", MeasureToneContinuity(speaker->Samples(), kMonitorRate, kToneHz)},
                             Heard{"recording", MeasureToneContinuity(recording.samples, recording.rate, kToneHz)}}) {
    SCOPED_TRACE(heard.where);
    const ToneContinuity& tone = heard.tone;
    EXPECT_GE(tone.Seconds(), kSeconds - 1);
    // A stall of the whole machine longer than every buffer may still cost a
    // frame; a sound path that loses samples loses them all the time.
    EXPECT_LE(tone.jumps, 2) << tone.dropouts << " frames without the tone";
    EXPECT_LE(tone.dropouts, tone.frames / 50);
    EXPECT_NEAR(tone.pitchHz, kToneHz, 0.3);
  }
}

}  // namespace
