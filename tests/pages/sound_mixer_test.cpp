// The sound-card mixer over cards described as tables: which sources it
// finds and how it names the microphone, which controls are master and wave,
// and what a volume write puts on the card.
#include <gtest/gtest.h>

#include <map>

#include "pages/calling/sound_mixer.h"
#include "tests/support/table_card.h"

namespace {

using platform::MixerDirection;
using platform::MixerElementInfo;
// These thin wrappers let the case tables below build card elements without spelling out
// TableCard.
MixerElementInfo Playback(const std::string& name) { return TableCard::Playback(name); }
MixerElementInfo Capture(const std::string& name, bool withSwitch = false) {
  return TableCard::Capture(name, withSwitch);
}
MixerElementInfo Selector(std::vector<std::string> items) { return TableCard::Selector(std::move(items)); }

struct Opened {
  // The mixer owns both cards. `input` and `output` point into them and stay valid while `mixer`
  // lives.
  std::unique_ptr<SoundMixer> mixer;
  TableCard* input = nullptr;
  TableCard* output = nullptr;
};

Opened Open(std::vector<MixerElementInfo> input, std::vector<MixerElementInfo> output) {
  auto in = std::make_unique<TableCard>(std::move(input));
  auto out = std::make_unique<TableCard>(std::move(output));
  // The raw pointers are taken before the cards are moved into the mixer.
  Opened opened{nullptr, in.get(), out.get()};
  opened.mixer = SoundMixer_FromDevices(std::move(in), std::move(out));
  return opened;
}

std::vector<std::string> SourceNames(const SoundMixer* mixer) {
  std::vector<std::string> names;
  for (int i = 0; i < SoundMixer_GetInputSourceCount(mixer); ++i)
    names.push_back(SoundMixer_GetInputSourceName(mixer, i));
  return names;
}

TEST(SoundMixer, TheMicrophoneCanAlwaysBeFoundByItsName) {
  struct Case {
    std::vector<std::string> items;
    std::vector<std::string> names;
  };
  // Going by the rows, when no item already reads "microphone" in some letter case, the first item
  // containing "Mic" is renamed "microphone". So "Front Mic" is renamed in the third row but kept
  // in the second.
  const Case cases[] = {
      {{"Line", "MICROPHONE", "Mic Boost Line"}, {"Line", "MICROPHONE", "Mic Boost Line"}},
      {{"Line", "Microphone Array", "Front Mic"}, {"Line", "microphone", "Front Mic"}},
      {{"Line", "Front Mic", "Rear Mic"}, {"Line", "microphone", "Rear Mic"}},
      {{"Line", "CD"}, {"Line", "CD"}},
  };
  for (const Case& c : cases) {
    Opened opened = Open({Capture("Capture"), Selector(c.items)}, {Playback("Master")});
    EXPECT_EQ(SourceNames(opened.mixer.get()), c.names) << c.items[1];
  }
}

TEST(SoundMixer, ARecordingSideWithoutSelectorHasItsOwnVolumeAsTheOneSource) {
  Opened opened = Open({Playback("Master"), Capture("Capture", true)}, {Playback("Master")});
  EXPECT_EQ(SourceNames(opened.mixer.get()), std::vector<std::string>{"Capture"});
  EXPECT_EQ(SoundMixer_GetCurrentInputSource(opened.mixer.get()), 0);
  // The capture element is element 1 on the card, after the playback Master, so a volume of 20000
  // is written there.
  EXPECT_EQ(SoundMixer_SetInputVolume(opened.mixer.get(), 20000.0f), 0);
  EXPECT_EQ(opened.input->Volume(1, MixerDirection::Capture), 20000u);
}

TEST(SoundMixer, KeepsTheFirstThirtyTwoSources) {
  std::vector<std::string> items;
  for (int i = 0; i < 40; ++i) items.push_back("Line " + std::to_string(i));
  Opened opened = Open({Capture("Capture"), Selector(items)}, {Playback("Master")});
  ASSERT_EQ(SoundMixer_GetInputSourceCount(opened.mixer.get()), 32);
  EXPECT_EQ(SoundMixer_GetInputSourceName(opened.mixer.get(), 31), "Line 31");
}

TEST(SoundMixer, SwitchedLinesAreSourcesAndTheCurrentOneIsTheSwitchedOn) {
  Opened opened = Open({Capture("Mic", true), Capture("Line", true), Capture("Capture")}, {Playback("Master")});
  // Only switched capture elements become sources, so "Capture" is not one. "Mic" is listed as
  // "microphone".
  EXPECT_EQ(SourceNames(opened.mixer.get()), (std::vector<std::string>{"microphone", "Line"}));
  EXPECT_EQ(SoundMixer_GetCurrentInputSource(opened.mixer.get()), 0) << "none switched on: source 0";
  // Names are matched regardless of letter case. Selecting "LINE" turns the microphone's switch
  // off. An unknown name such as "CD" returns 1.
  EXPECT_EQ(SoundMixer_SelectInputSourceByName(opened.mixer.get(), "LINE"), 0);
  EXPECT_EQ(SoundMixer_GetCurrentInputSource(opened.mixer.get()), 1);
  EXPECT_FALSE(opened.input->switches[0]);
  EXPECT_EQ(SoundMixer_SelectInputSourceByName(opened.mixer.get(), "CD"), 1);
  // The current source's own volume is the one the microphone slider moves.
  SoundMixer_SetInputVolume(opened.mixer.get(), 777.0f);
  EXPECT_EQ(opened.input->Volume(1, MixerDirection::Capture), 777u);
}

TEST(SoundMixer, MasterIsTheSpeakersThenTheHeadphonesAndWaveIsPcm) {
  struct Case {
    std::vector<MixerElementInfo> output;
    std::string master;
    bool wave;
  };
  // Going by the rows, Master beats Headphone and Speaker beats Headphone, and a lone playback
  // control becomes master. A wave volume exists only when PCM is present.
  const Case cases[] = {
      {{Playback("PCM"), Playback("Headphone"), Playback("Master")}, "Master", true},
      {{Playback("Headphone")}, "Headphone", false},
      {{Playback("Speaker"), Playback("Headphone")}, "Speaker", false},
      {{Playback("Front")}, "Front", false},
  };
  for (const Case& c : cases) {
    Opened opened = Open({Capture("Capture")}, c.output);
    const SoundMixer* mixer = opened.mixer.get();
    ASSERT_GE(mixer->masterControlId, 0);
    EXPECT_EQ(c.output[static_cast<std::size_t>(mixer->masterControlId)].name, c.master);
    EXPECT_EQ(SoundMixer_HasWaveVolume(mixer), c.wave);
  }
}

TEST(SoundMixer, VolumesAreWholeUnitsClampedAtBothEnds) {
  struct Case {
    float value;
    unsigned written;
  };
  // Values are truncated, so 12345.9 becomes 12345. Anything above 65535 is written as 65535, and
  // anything below zero as 0.
  const Case cases[] = {{12345.9f, 12345}, {65535.0f, 65535}, {70000.0f, 65535}, {65536.0f, 65535},
                        {0.0f, 0},         {-5.0f, 0},        {-0.5f, 0}};
  Opened opened = Open({Capture("Capture")}, {Playback("Master"), Playback("PCM")});
  for (const Case& c : cases) {
    EXPECT_EQ(SoundMixer_SetMasterVolume(opened.mixer.get(), c.value), 0);
    EXPECT_EQ(SoundMixer_GetMasterVolume(opened.mixer.get()), static_cast<float>(c.written)) << c.value;
    // Output volume 1 is the wave control, so it is read back through GetWaveVolume.
    EXPECT_EQ(SoundMixer_SetOutputVolume(opened.mixer.get(), 1, c.value), 0);
    EXPECT_EQ(SoundMixer_GetWaveVolume(opened.mixer.get()), static_cast<float>(c.written)) << c.value;
  }
}

TEST(SoundMixer, NeverWritesAControlTheCardDoesNotHave) {
  // The card roles are swapped: the input card has no capture control and the output card has no
  // playback control, so none of them are found.
  Opened opened = Open({Playback("Master")}, {Capture("Capture")});
  EXPECT_EQ(SoundMixer_GetInputSourceCount(opened.mixer.get()), 0);
  EXPECT_NE(SoundMixer_SetInputVolume(opened.mixer.get(), 100.0f), 0);
  EXPECT_NE(SoundMixer_SetMasterVolume(opened.mixer.get(), 100.0f), 0);
  EXPECT_NE(SoundMixer_SetWaveVolume(opened.mixer.get(), 100.0f), 0);
  // Setting the mic boost without a boost control returns 1, and reading it returns -1.
  EXPECT_EQ(SoundMixer_SetMicBoost(opened.mixer.get(), true), 1);
  EXPECT_EQ(SoundMixer_GetMicBoost(opened.mixer.get()), -1);
  EXPECT_TRUE(opened.input->writes.empty());
  EXPECT_TRUE(opened.output->writes.empty());
  // No record at all.
  EXPECT_NE(SoundMixer_SetMasterVolume(nullptr, 1.0f), 0);
  EXPECT_EQ(SoundMixer_GetInputSourceCount(nullptr), 0);
}

TEST(SoundMixer, TheRestOfTheModule) {
  // "Mic Boost" gives the boost switch used below. "PCM" makes output volume 1, which is named
  // "Wave Out".
  Opened opened = Open({Capture("Capture"), Capture("Mic Boost")}, {Playback("Master"), Playback("PCM")});
  SoundMixer* mixer = opened.mixer.get();
  EXPECT_EQ(SoundMixer_GetCount(), 1);
  EXPECT_EQ(SoundMixer_GetName(7), "Mixer");
  EXPECT_EQ(SoundMixer_GetOutputVolumeCount(mixer), 2);
  EXPECT_EQ(SoundMixer_GetOutputVolumeName(mixer, 1), "Wave Out");
  EXPECT_EQ(SoundMixer_GetOutputVolumeName(mixer, 0), "Master Volume");
  EXPECT_EQ(SoundMixer_SetMicBoost(mixer, true), 0);
  EXPECT_EQ(SoundMixer_GetMicBoost(mixer), 1);
  EXPECT_EQ(SoundMixer_SetMicBoost(mixer, false), 0);
  EXPECT_EQ(SoundMixer_GetMicBoost(mixer), 0);
  EXPECT_EQ(SoundMixer_FromDevices(nullptr, nullptr), nullptr);
}

TEST(SoundMixer, ElementRangesSpreadOverSixteenBits) {
  // 65535 maps to the element maximum and 0 to the minimum. With the range 0..31, 65535 becomes 31
  // and 31 becomes 65535 again.
  EXPECT_EQ(platform::ToElementRange(65535, 0, 31), 31);
  EXPECT_EQ(platform::ToElementRange(0, -10, 20), -10);
  EXPECT_EQ(platform::FromElementRange(31, 0, 31), 65535u);
  // A sound server's 0..65536 range keeps every slider position.
  for (const unsigned value : {0u, 1u, 12345u, 32768u, 65534u, 65535u}) {
    // With a range of 0..65536, every value from 0 to 65535 round-trips unchanged.
    EXPECT_EQ(platform::FromElementRange(platform::ToElementRange(value, 0, 65536), 0, 65536), value);
  }
}

}  // namespace
