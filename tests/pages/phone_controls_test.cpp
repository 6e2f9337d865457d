// The softphone page's audio controls and handset on the recording engine:
// the level meters, the mute boxes, the saved settings applied to a mixer
// described as a table, and the handset's keys fed through an event pipe.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QProgressBar>
#include <QSlider>
#include <QTest>

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include "app/call_events.h"
#include "pages/page_registry.h"
#include "app/sip_events.h"
#include "pages/calling/dial_rules.h"
#include "pages/calling/main_phone.h"
#include "pages/calling/main_phone_ids.h"
#include "pages/calling/phone_audio.h"
#include "platform/sound/handset.h"
#include "platform/toolkit/message_box.h"
#include "platform/sound/sound.h"
#include "resources/resource.h"
#include "session/command_channel.h"
#include "session/database.h"
#include "session/session_state.h"
#include "session/sip_agent.h"
#include "tests/support/table_card.h"
#include "tests/support/phone_session.h"
#include "tests/support/test_run.h"
#include "tests/support/ready_bound.h"

using kivola::test::kReadyMs;

namespace {

using sip::CallState;

// The handset's events come through a pipe whose write end the test keeps.
class EventPipe {
 public:
  // If pipe2 fails, both ends stay at -1 and the first Press fails its write check. O_CLOEXEC
  // keeps the descriptors out of child processes.
  EventPipe() {
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) == 0) {
      read_ = fds[0];
      write_ = fds[1];
    }
    // The previous opener is saved so the destructor can restore it. The new one hands the read
    // end to Handset::FromEventStream.
    previous_ = platform::SetHandsetOpener([this](platform::Handset::KeyCallback onKey) {
      const int fd = read_;
      // Once the handset holds the read end, read_ becomes -1 so the destructor does not close it.
      // Any later open gets -1.
      read_ = -1;  // the handset owns it now
      return platform::Handset::FromEventStream(fd, std::move(onKey));
    });
  }
  // The opener is restored before the descriptors close so later code does not reach this pipe.
  ~EventPipe() {
    platform::SetHandsetOpener(std::move(previous_));
    if (read_ >= 0) close(read_);
    if (write_ >= 0) close(write_);
  }
  void Press(unsigned short linuxKey, int value = 1) {
    // Each report is an EV_KEY event followed by EV_SYN/SYN_REPORT, as in the Linux input event
    // stream. A value of 1 is a press and 0 is a release, and timestamps are left at zero.
    const input_event events[] = {{{0, 0}, EV_KEY, linuxKey, value}, {{0, 0}, EV_SYN, SYN_REPORT, 0}};
    // A short or failed write fails the test at once.
    ASSERT_EQ(write(write_, events, sizeof events), static_cast<ssize_t>(sizeof events));
  }

 private:
  int read_ = -1;
  int write_ = -1;
  platform::HandsetOpener previous_;
};

class PhoneControlsTest : public ::testing::Test {
 protected:
  // Setting the mixer to null makes each test start without one unless it calls InstallCard.
  void SetUp() override {
    run_ = std::make_unique<TestRun>();
    engine_ = &run_->Engine();
    ASSERT_TRUE(StartPhoneSession());
    g_primaryMixer.reset();
  }

  // Teardown runs in reverse of setup: the page is destroyed first, then the mixer, then the run
  // it was built on.
  void TearDown() override {
    page_.reset();
    g_primaryMixer.reset();
    run_.reset();
  }

  void OpenPage() {
    page_ = std::make_unique<CMainPhone>();
    page_->Create(nullptr);
    page_->show();
  }

  // A card with a master, a wave and a capture volume, as the page's mixer.
  TableCard* InstallCard(std::vector<platform::MixerElementInfo> input = {TableCard::Capture("Capture")}) {
    // The input card holds the given elements, by default one capture volume named "Capture". The
    // output card holds Master and PCM playback. g_primaryMixer takes ownership of both cards, so
    // the returned pointer and inputCard_ last only until the mixer is reset.
    auto in = std::make_unique<TableCard>(std::move(input));
    auto out = std::make_unique<TableCard>(std::vector{TableCard::Playback("Master"), TableCard::Playback("PCM")});
    TableCard* card = out.get();
    inputCard_ = in.get();
    g_primaryMixer = SoundMixer_FromDevices(std::move(in), std::move(out));
    return card;
  }

  // The bar's current value is the level the page last set on that meter.
  int Meter(int id) const { return page_->Item<QProgressBar>(id)->value(); }
  QSlider* Slider(int id) const { return page_->Item<QSlider>(id); }

  std::unique_ptr<TestRun> run_;
  FakeEngine* engine_ = nullptr;
  RecordingCommands commands_;
  platform::RecordingSounds sounds_;
  // sounds_ and boxes_ collect the sounds played and message boxes shown, which the tests read
  // back.
  platform::RecordingMessageBoxes boxes_;
  std::unique_ptr<CMainPhone> page_;
  TableCard* inputCard_ = nullptr;
};

TEST_F(PhoneControlsTest, MetersShowTheCallsLevelsEvery30Ms) {
  OpenPage();
  EXPECT_EQ(page_->TimerInterval(TIMER_PHONE_LEVELS), 30);
  EXPECT_EQ(page_->Item<QProgressBar>(IDC_PHONE_LEVEL_RX)->maximum(), 150);
  engine_->signalTx = 0;
  engine_->signalRx = 80;
  // FireTimer runs one level tick at once and fails if the timer is not running.
  ASSERT_TRUE(page_->FireTimer(TIMER_PHONE_LEVELS));
  EXPECT_EQ(Meter(IDC_PHONE_LEVEL_RX), 0) << "no call's media: both meters at 0";
  // A callConfSlot of -1 means no call's media, so both meters stay at 0. Slot 3 lets the engine's
  // levels through.
  g_session.callConfSlot = 3;
  ASSERT_TRUE(page_->FireTimer(TIMER_PHONE_LEVELS));
  EXPECT_EQ(Meter(IDC_PHONE_LEVEL_RX), 80);
  EXPECT_EQ(Meter(IDC_PHONE_LEVEL_TX), 0);
  // micLevelSeen stays false while the sent level is 0 and becomes true once a nonzero level is
  // read.
  EXPECT_FALSE(g_session.micLevelSeen) << "a silent microphone";
  engine_->signalTx = 200;
  ASSERT_TRUE(page_->FireTimer(TIMER_PHONE_LEVELS));
  // The 200 sent level is clamped to the bar's maximum of 150.
  EXPECT_EQ(Meter(IDC_PHONE_LEVEL_TX), 150) << "louder than the bar shows full";
  EXPECT_TRUE(g_session.micLevelSeen);
  // Returning to -1 empties both meters, even though the engine still reports levels.
  g_session.callConfSlot = -1;
  ASSERT_TRUE(page_->FireTimer(TIMER_PHONE_LEVELS));
  EXPECT_EQ(Meter(IDC_PHONE_LEVEL_RX), 0);
  EXPECT_EQ(Meter(IDC_PHONE_LEVEL_TX), 0);
}

// Counts the paints a widget gets.
class PaintCounter : public QObject {
 public:
  // The filter counts Paint events and returns false, so the widget still paints normally.
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST_F(PhoneControlsTest, MetersRepaintOnlyWhenTheirLevelChanges) {
  OpenPage();
  auto* received = page_->Item<QProgressBar>(IDC_PHONE_LEVEL_RX);
  auto* sent = page_->Item<QProgressBar>(IDC_PHONE_LEVEL_TX);
  ASSERT_TRUE(received->isVisible() && sent->isVisible());
  // Pending paints from showing the page are flushed before counting starts.
  QCoreApplication::processEvents();
  const PaintCounter rxPaints(received);
  const PaintCounter txPaints(sent);
  engine_->signalRx = 80;
  // Twenty ticks with no call keep both meters at 0, which should cause no repaint.
  for (int tick = 0; tick < 20; ++tick) ASSERT_TRUE(page_->FireTimer(TIMER_PHONE_LEVELS));
  QCoreApplication::processEvents();
  EXPECT_EQ(rxPaints.paints, 0) << "no call: the empty meters are not drawn again at every tick";
  EXPECT_EQ(txPaints.paints, 0);

  g_session.callConfSlot = 3;
  ASSERT_TRUE(page_->FireTimer(TIMER_PHONE_LEVELS));
  QCoreApplication::processEvents();
  EXPECT_EQ(Meter(IDC_PHONE_LEVEL_RX), 80);
  EXPECT_GE(rxPaints.paints, 1) << "a new level shows";
  const int afterLevel = rxPaints.paints;
  for (int tick = 0; tick < 5; ++tick) ASSERT_TRUE(page_->FireTimer(TIMER_PHONE_LEVELS));
  QCoreApplication::processEvents();
  EXPECT_EQ(rxPaints.paints, afterLevel) << "the same level is not drawn again";

  g_session.callConfSlot = -1;
  ASSERT_TRUE(page_->FireTimer(TIMER_PHONE_LEVELS));
  QCoreApplication::processEvents();
  EXPECT_EQ(Meter(IDC_PHONE_LEVEL_RX), 0);
  EXPECT_GT(rxPaints.paints, afterLevel) << "the call's end empties the bar on the screen";
}

TEST_F(PhoneControlsTest, MuteBoxesActOnTheSoundDevicesPortAtOnce) {
  OpenPage();
  EXPECT_FALSE(page_->IsItemChecked(IDC_PHONE_MUTE_MIC));
  EXPECT_FALSE(page_->IsItemChecked(IDC_PHONE_MUTE_SPEAKER));
  // Each box is set, then its click is sent. The engine's last rx and tx levels on port 0 become
  // 0.0 when muted and 1.0 when unmuted.
  for (const bool checked : {true, false}) {
    page_->CheckItem(IDC_PHONE_MUTE_MIC, checked);
    page_->SendCommand(IDC_PHONE_MUTE_MIC, platform::Notify::Clicked);
    page_->CheckItem(IDC_PHONE_MUTE_SPEAKER, checked);
    page_->SendCommand(IDC_PHONE_MUTE_SPEAKER, platform::Notify::Clicked);
    const float level = checked ? 0.0f : 1.0f;
    EXPECT_EQ(engine_->rxLevels.back(), std::make_pair(0, level));
    EXPECT_EQ(engine_->txLevels.back(), std::make_pair(0, level));
  }
}

TEST_F(PhoneControlsTest, SavedVolumesAndDevicesAreApplied) {
  // Audio row 1 selects library devices 1 and 0, sets a full speaker volume of 65535, and sets the
  // microphone to 1000.
  g_db.ExecuteSql("UPDATE audio SET shengka1='1', shengka2='0', vol='65535', mic='1000' WHERE id=1");
  OpenPage();
  TableCard* card = InstallCard();
  // Device indexes refer to this list: 0 is "default" and 1 is the USB handset.
  g_soundDevices = {{"default", kSoundDeviceInput | kSoundDeviceOutput, 0},
                    {"USB Audio: Handset (hw:1,0)", kSoundDeviceInput | kSoundDeviceOutput, 1}};
  engine_->soundDevices = {{0, "ALSA Unknown: default", "ALSA", "default", true, true},
                           {1, "ALSA Unknown: USB Audio", "ALSA", "USB Audio", true, true},
                           {2, "PulseAudio Unknown: Speaker", "PulseAudio", "Speaker", false, true}};
  engine_->chosenDevices.clear();
  page_->LoadAudioSettings();
  EXPECT_EQ(Slider(IDC_PHONE_SPEAKER)->value(), 65535) << "the right end";
  EXPECT_EQ(card->Volume(0, platform::MixerDirection::Playback), 65535u);
  EXPECT_EQ(inputCard_->Volume(0, platform::MixerDirection::Capture), 1000u);
  EXPECT_EQ(g_session.speakerVolume, 65535);
  EXPECT_EQ(g_session.micVolume, 1000);
  // The two library devices are mapped to engine names in one call. The device chosen by shengka2
  // comes first in the pair, and the PulseAudio speaker is never picked.
  ASSERT_EQ(engine_->chosenDevices.size(), 1u);
  EXPECT_EQ(engine_->chosenDevices[0], std::make_pair(std::string("ALSA Unknown: default"),
                                                      std::string("ALSA Unknown: USB Audio")));

  // "*" for both entries selects empty names, which means the engine's default devices.
  g_db.ExecuteSql("UPDATE audio SET shengka1='*', shengka2='*' WHERE id=1");
  page_->LoadAudioSettings();
  EXPECT_EQ(engine_->chosenDevices.back(), std::make_pair(std::string(), std::string())) << "the default devices";
}

// With no mixer, the devices are still chosen. The session volumes keep the stored 100 and 200,
// and slider moves do not change them.
TEST_F(PhoneControlsTest, WithoutAMixerTheDevicesAreStillAppliedAndTheSlidersStoreNothing) {
  g_db.ExecuteSql("UPDATE audio SET shengka1='*', shengka2='*', vol='100', mic='200' WHERE id=1");
  engine_->chosenDevices.clear();
  OpenPage();
  g_primaryMixer.reset();
  page_->LoadAudioSettings();
  EXPECT_FALSE(engine_->chosenDevices.empty());
  Slider(IDC_PHONE_SPEAKER)->setValue(5000);
  Slider(IDC_PHONE_MIC)->setValue(6000);
  EXPECT_EQ(g_session.speakerVolume, 100);
  EXPECT_EQ(g_session.micVolume, 200);
}

TEST_F(PhoneControlsTest, WithoutARecordingSourceOnlyTheSpeakerSliderActs) {
  OpenPage();
  // The input card has only a playback element, so there is no capture volume for the microphone
  // slider to set.
  TableCard* card = InstallCard({TableCard::Playback("Master")});
  g_session.micVolume = 7;
  Slider(IDC_PHONE_MIC)->setValue(4000);
  EXPECT_EQ(g_session.micVolume, 7);
  // Nothing is written to the input card, and micVolume keeps the 7 set above.
  EXPECT_TRUE(inputCard_->writes.empty());
  Slider(IDC_PHONE_SPEAKER)->setValue(4000);
  EXPECT_EQ(g_session.speakerVolume, 4000);
  EXPECT_EQ(card->Volume(0, platform::MixerDirection::Playback), 4000u);
}

TEST_F(PhoneControlsTest, TheRecordSwitchIsStoredAtOnce) {
  OpenPage();
  page_->CheckItem(IDC_PHONE_RECORD, true);
  page_->SendCommand(IDC_PHONE_RECORD, platform::Notify::Clicked);
  // The switch is written to recordpath row 1 and to g_session.recordSwitch as soon as it is
  // clicked.
  const auto query = g_db.Prepare("SELECT recordboot FROM recordpath WHERE id=1");
  ASSERT_TRUE(query->NextRow());
  EXPECT_EQ(query->ColumnText(0), "1");
  EXPECT_EQ(g_session.recordSwitch, "1");
}

TEST_F(PhoneControlsTest, NoHandsetIsANormalCase) {
  OpenPage();
  // No EventPipe is installed, so no handset opens, and that must not raise a box.
  EXPECT_TRUE(boxes_.shown.empty()) << "no box at start";
}

TEST_F(PhoneControlsTest, HandsetKeysActAsThePagesButtons) {
  // The pipe must exist before OpenPage so the page's handset opener reads from it.
  EventPipe handset;
  OpenPage();
  QComboBox* box = page_->NumberBox();
  box->setEditText(QString());
  struct Case {
    unsigned short key;
    const char* typed;  // the box afterwards
    int sound;
  };
  // Each digit or symbol key appends its character and plays its key sound. KEY_CLEAR empties the
  // box, and its sound of -1 means no sound is checked.
  const Case cases[] = {
      {KEY_NUMERIC_0, "0", IDR_WAVE_KEY0},          {KEY_NUMERIC_2, "02", IDR_WAVE_KEY2},
      {KEY_NUMERIC_9, "029", IDR_WAVE_KEY9},        {KEY_NUMERIC_STAR, "029*", IDR_WAVE_KEYSTAR},
      {KEY_NUMERIC_POUND, "029*#", IDR_WAVE_KEYPOUND}, {KEY_CLEAR, "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    sounds_.played.clear();
    handset.Press(c.key);
    // Key events reach the page through the pipe, so the check polls until the box matches or
    // kReadyMs passes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->currentText() == c.typed; }, kReadyMs)) << box->currentText().toStdString();
    if (c.sound >= 0) {
      ASSERT_FALSE(sounds_.played.empty());
      EXPECT_EQ(sounds_.played.back().id, c.sound);
    }
  }
  // A key released, or a key no handset has, does nothing: the call key
  // read after them finds the box still empty, and refuses as the call
  // button does.
  handset.Press(KEY_NUMERIC_5, 0);
  handset.Press(KEY_A);
  sounds_.played.clear();
  handset.Press(KEY_PHONE);
  EXPECT_TRUE(QTest::qWaitFor([&] { return page_->ItemText(IDC_PHONE_LINE1) == "您输入您要拨打的号码!"; }, kReadyMs));
  EXPECT_TRUE(box->currentText().isEmpty());
  ASSERT_FALSE(sounds_.played.empty());
  EXPECT_EQ(sounds_.played.back().id, IDR_WAVE_ERROR);

  // The hang-up key ends a ringing incoming call.
  const int incoming = 100;
  // The engine reports call 100 as an incoming call, and on_incoming_call records it as the
  // session's incoming call.
  engine_->calls[incoming] = sip::CallInfo{incoming, CallState::Incoming, 0, "\"Li\" <sip:1390@h>", "sip:1390@h"};
  engine_->calls[incoming].incoming = true;
  on_incoming_call(g_session.accountId, incoming);
  ASSERT_EQ(g_session.incomingCallId, incoming);
  // The hang-up key must hang up call 100 specifically.
  handset.Press(KEY_HANGUP_PHONE);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !engine_->hangups.empty(); }, kReadyMs));
  EXPECT_EQ(engine_->hangups.back().first, incoming);
}

TEST_F(PhoneControlsTest, OnlyKeyPressReportsAreActedUpon) {
  OpenPage();
  page_->NumberBox()->setEditText(QString());
  // Message type 12 is not kHandsetKeyEvent, so this digit is ignored.
  page_->OnHandsetMessage(12, platform::kHandsetKey0 + 5);
  // The right message type carries code 141, which is not taken as a key.
  page_->OnHandsetMessage(platform::kHandsetKeyEvent, 141);
  // A press after them is all the box takes: the two before it did nothing.
  page_->OnHandsetMessage(platform::kHandsetKeyEvent, platform::kHandsetKey0 + 7);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !page_->NumberBox()->currentText().isEmpty(); }, kReadyMs));
  EXPECT_EQ(page_->NumberBox()->currentText(), "7");
}

// "default" maps to the engine's ALSA default device. A "Card: … (hw:x,y)" name maps to the ALSA
// engine device named by the card part, whether the device is used for capture or playback. Names
// with no matching engine device give an empty string, and so do pulse, sysdefault, a bare
// "Speaker" and an empty name.
TEST(SoundDeviceMapping, ALibraryDeviceBecomesTheEnginesDeviceOfTheSameCard) {
  const std::vector<sip::SoundDevice> engine = {
      {0, "PulseAudio Unknown: Speaker", "PulseAudio", "Speaker", false, true},
      {1, "PulseAudio Unknown: Microphone", "PulseAudio", "Microphone", true, false},
      {2, "ALSA Unknown: default", "ALSA", "default", true, true},
      {3, "ALSA Unknown: HDA Intel PCH", "ALSA", "HDA Intel PCH", true, true},
  };
  struct Case {
    const char* library;
    bool capture;
    const char* expected;
  };
  const Case cases[] = {
      {"default", true, "ALSA Unknown: default"},
      {"pulse", false, ""},
      {"sysdefault", true, ""},
      {"HDA Intel PCH: ALC892 Analog (hw:0,0)", false, "ALSA Unknown: HDA Intel PCH"},
      {"HDA Intel PCH: ALC892 Digital (hw:0,1)", true, "ALSA Unknown: HDA Intel PCH"},
      {"USB Audio: Headset (hw:2,0)", true, ""},
      {"Speaker", true, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EngineDeviceFor(c.library, c.capture, engine), c.expected) << c.library;
}

}  // namespace
