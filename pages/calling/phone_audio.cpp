/*
 * Lists the sound devices, opens the mixer and connects both to the phone page's controls.
 * BuildSoundDeviceTable fills the global device table, and OpenSoundMixers uses its default
 * entries to open g_primaryMixer once. LoadAudioSettings then sets the sliders, the mixer and the
 * engine's devices from the saved row, in that order. The saved device entries are table indexes,
 * which EngineDeviceForSaved turns into the engine's device names. The slider, mute and meter
 * handlers then read or write the same mixer, the engine and g_session while the page runs.
 */
#include "pages/calling/audio_settings.h"
#include "pages/calling/phone_audio.h"

#include <QComboBox>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <optional>

#include "pages/calling/main_phone.h"
#include "pages/calling/main_phone_ids.h"
#include "platform/sound/audio_devices.h"
#include "session/database.h"
#include "session/reply_fields.h"
#include "session/session_state.h"
#include "session/sip_agent.h"

std::vector<SoundDeviceEntry> g_soundDevices;
int g_soundDeviceCount = 0;
int g_defaultInputDevice = -1;
int g_defaultOutputDevice = -1;
std::unique_ptr<SoundMixer> g_primaryMixer;

namespace {

// The engine's port for the sound device, whose levels the mute boxes set.
constexpr int kSoundDevicePort = 0;
constexpr int kMeterMax = 150;
constexpr int kVolumeMax = 65535;
constexpr std::size_t kDeviceNameBytes = 255;
constexpr double kMixerStreamRate = 8000;

// ALSA's names for the card's or the sound server's default device.
bool IsDefaultAlias(const std::string& name) {
  return name == "pulse" || name == "sysdefault" || name == "dmix" || name == "dsnoop";
}

bool CanServe(const sip::SoundDevice& device, bool capture) { return capture ? device.capture : device.playback; }

// "HDA Intel PCH: ALC892 Analog (hw:0,0)": the card's name comes first.
std::string CardName(const std::string& name) {
  const std::size_t colon = name.find(": ");
  return colon == std::string::npos ? name : name.substr(0, colon);
}

}  // namespace

int BuildSoundDeviceTable(const platform::AudioLibrary& library) {
  const int count = library.DeviceCount();
  const int defaultInput = library.DefaultInputDevice();
  const int defaultOutput = library.DefaultOutputDevice();
  // The table is rebuilt from scratch: every entry starts with no flags, and both defaults go back
  // to -1 until a device matches.
  g_soundDevices.assign(static_cast<std::size_t>(count), SoundDeviceEntry{});
  g_soundDeviceCount = count;
  g_defaultInputDevice = -1;
  g_defaultOutputDevice = -1;
  for (int index = 0; index < count; ++index) {
    SoundDeviceEntry& entry = g_soundDevices[static_cast<std::size_t>(index)];
    entry.index = index;
    const std::optional<platform::AudioDeviceInfo> info = library.Device(index);
    if (!info) {
      // An entry with no info keeps zero flags, so EngineDeviceForSaved never picks it.
      entry.name = "Not usable device";
      continue;
    }
    // Names are cut to their first 255 bytes.
    entry.name = info->name.substr(0, kDeviceNameBytes);
    if (info->inputChannels > 0) entry.flags |= kSoundDeviceInput;
    if (info->outputChannels > 0) entry.flags |= kSoundDeviceOutput;
    if (index == defaultInput) {
      entry.flags |= kSoundDeviceDefaultInput;
      g_defaultInputDevice = index;
    }
    if (index == defaultOutput) {
      entry.flags |= kSoundDeviceDefaultOutput;
      g_defaultOutputDevice = index;
    }
  }
  return count;
}

void OpenSoundMixers(const platform::AudioLibrary& library) {
  // Opens the mixer on the default input and output found by BuildSoundDeviceTable.
  const std::optional<platform::AudioDeviceInfo> input = library.Device(g_defaultInputDevice);
  const std::optional<platform::AudioDeviceInfo> output = library.Device(g_defaultOutputDevice);
  // With either device info, the stream or its start missing, g_primaryMixer is left as it was.
  if (!input || !output) return;
  const std::unique_ptr<platform::AudioStream> stream =
      platform::AudioStream::OpenDuplex(library, *input, *output, kMixerStreamRate);
  if (!stream || !stream->Start()) return;
  g_primaryMixer = SoundMixer_Open(*stream, 0);
  // The stream only has to run while the mixer is opened on it, and it is stopped right after.
  stream->Stop();
}

std::string EngineDeviceFor(const std::string& name, bool capture, const std::vector<sip::SoundDevice>& devices) {
  // An empty name or a default alias yields an empty name, leaving the engine device unnamed.
  if (name.empty() || IsDefaultAlias(name)) return {};
  // The same device under the same name ("default"), then the card.
  for (const sip::SoundDevice& device : devices) {
    if (CanServe(device, capture) && device.driver == "ALSA" && device.deviceName == name) return device.name;
  }
  const std::string card = CardName(name);
  for (const sip::SoundDevice& device : devices) {
    // The second pass accepts any driver. For example, "HDA Intel PCH: ALC892 Analog (hw:0,0)"
    // matches a device named "HDA Intel PCH".
    if (CanServe(device, capture) && device.deviceName == card) return device.name;
  }
  return {};
}

std::string EngineDeviceForSaved(const std::string& saved, bool capture,
                                 const std::vector<sip::SoundDevice>& devices) {
  // A saved "*" selects no particular device.
  if (saved == "*") return {};
  const int index = LeadingNumber<int>(saved);
  // The saved text holds a table index. An index outside the table, such as one saved before the
  // device list changed, yields an empty name.
  if (index < 0 || index >= static_cast<int>(g_soundDevices.size())) return {};
  const SoundDeviceEntry& entry = g_soundDevices[static_cast<std::size_t>(index)];
  const int needed = capture ? kSoundDeviceInput : kSoundDeviceOutput;
  // A device without the needed direction is refused; for example, an output-only entry saved as
  // the capture device.
  if ((entry.flags & needed) == 0) return {};
  return EngineDeviceFor(entry.name, capture, devices);
}

void ApplySavedSoundDevices(const std::string& savedPlayback, const std::string& savedCapture) {
  sip::Engine* engine = SipAgent();
  if (!engine) return;
  const std::vector<sip::SoundDevice> devices = engine->EnumSoundDevices();
  // Capture comes first in the engine's call, though the saved row is passed playback first.
  engine->SetSoundDevices(EngineDeviceForSaved(savedCapture, true, devices),
                          EngineDeviceForSaved(savedPlayback, false, devices));
}

// ---------------------------------------------------------------- the page's controls

namespace {

// A meter's range starts at 1: 0 is the empty bar below it, which Qt only
// shows through a reset (it ignores values outside the range). Both repaint
// at once, so a meter that shows its level already is left alone: with no
// call the 30 ms timer would otherwise repaint two empty bars for ever.
void ShowLevel(QProgressBar* meter, unsigned level) {
  if (!meter) return;
  // Levels above 150 show a full bar; 0 falls below the minimum of 1 and takes the reset branch.
  const int position = static_cast<int>(std::min<unsigned>(level, kMeterMax));
  if (position < meter->minimum()) {
    if (meter->value() >= meter->minimum()) meter->reset();
  } else {
    meter->setValue(position);
  }
}

}  // namespace

void CMainPhone::InitLevelMeters() {
  for (const int id : {IDC_PHONE_LEVEL_RX, IDC_PHONE_LEVEL_TX}) {
    if (auto* meter = Item<QProgressBar>(id)) {
      // Setting the range before ShowLevel(0) leaves each meter empty by reset.
      meter->setRange(1, kMeterMax);
      ShowLevel(meter, 0);
    }
  }
}

void CMainPhone::InitSoundCard() {
  for (const int id : {IDC_PHONE_SPEAKER, IDC_PHONE_MIC}) {
    if (auto* slider = Item<QSlider>(id)) {
      // Keeps the slider's signals silent while its range changes.
      const QSignalBlocker quiet(slider);
      slider->setRange(0, kVolumeMax);
      slider->setTickPosition(QSlider::NoTicks);
      slider->update();
    }
  }
  {
    const platform::AudioLibrary library;
    // The mixer is opened only once for the whole run. The library object is destroyed at the end
    // of this block, before the settings are loaded.
    if (library.Initialised() && BuildSoundDeviceTable(library) > 0 && !g_primaryMixer) OpenSoundMixers(library);
  }
  LoadAudioSettings();
}

void CMainPhone::LoadAudioSettings() {
  const std::optional<AudioSettings> row = ReadAudioSettings();
  // Only volumes that were read are written back at the close.
  g_session.volumesLoaded = row.has_value();
  auto* speaker = Item<QSlider>(IDC_PHONE_SPEAKER);
  auto* mic = Item<QSlider>(IDC_PHONE_MIC);
  if (!row) {
    // Nothing saved: the sliders show the card as it is, and nothing is set.
    if (g_primaryMixer && speaker) {
      const QSignalBlocker quiet(speaker);
      speaker->setValue(static_cast<int>(SoundMixer_GetMasterVolume(g_primaryMixer.get())));
    }
    if (g_primaryMixer && mic && SoundMixer_GetInputSourceCount(g_primaryMixer.get()) > 0) {
      const QSignalBlocker quiet(mic);
      mic->setValue(static_cast<int>(SoundMixer_GetInputVolume(g_primaryMixer.get())));
    }
    return;
  }
  // Saved volumes are clamped to the slider range; for example, 70000 becomes 65535 and -5 becomes
  // 0.
  const int speakerVolume = std::clamp(row->speakerVolume, 0, kVolumeMax);
  const int micVolume = std::clamp(row->micVolume, 0, kVolumeMax);
  for (auto [slider, value] : {std::pair{speaker, speakerVolume}, std::pair{mic, micVolume}}) {
    if (!slider) continue;
    // The blocker keeps setValue from emitting signals, so loading does not go through the slider
    // handlers again.
    const QSignalBlocker quiet(slider);
    slider->setValue(value);
  }
  g_session.speakerVolume = speakerVolume;
  g_session.micVolume = micVolume;
  if (SoundMixer* mixer = g_primaryMixer.get()) {
    // The input volume is set only when the mixer reports an input source, as in OnHScroll.
    if (SoundMixer_GetInputSourceCount(mixer) > 0) SoundMixer_SetInputVolume(mixer, static_cast<float>(micVolume));
    SoundMixer_SetMasterVolume(mixer, static_cast<float>(speakerVolume));
  }
  // The devices do not depend on the mixer: the engine can use them anyway.
  ApplySavedSoundDevices(row->playbackDevice, row->captureDevice);
}

void CMainPhone::OnHScroll(int sliderId) {
  const auto* slider = Item<QSlider>(sliderId);
  SoundMixer* mixer = g_primaryMixer.get();
  if (!slider || !mixer) return;
  // The slider position goes to the mixer unchanged; both share the range 0 to 65535.
  const int position = slider->value();
  if (sliderId == IDC_PHONE_MIC) {
    // With no input source, the mic slider moves but neither the mixer nor g_session.micVolume
    // changes.
    if (SoundMixer_GetInputSourceCount(mixer) <= 0) return;
    SoundMixer_SetInputVolume(mixer, static_cast<float>(position));
    g_session.micVolume = position;
  } else if (sliderId == IDC_PHONE_SPEAKER) {
    SoundMixer_SetMasterVolume(mixer, static_cast<float>(position));
    g_session.speakerVolume = position;
  }
}

void CMainPhone::OnBnClickedMuteMic() {
  // What the microphone gives the bridge: silence while the box is checked.
  if (sip::Engine* engine = SipAgent()) engine->AdjustRxLevel(kSoundDevicePort, IsItemChecked(IDC_PHONE_MUTE_MIC) ? 0.0f : 1.0f);
}

void CMainPhone::OnBnClickedMuteSpeaker() {
  if (sip::Engine* engine = SipAgent()) {
    // Sets the port's transmit level to 0 while the box is checked and to 1 otherwise.
    engine->AdjustTxLevel(kSoundDevicePort, IsItemChecked(IDC_PHONE_MUTE_SPEAKER) ? 0.0f : 1.0f);
  }
}

void CMainPhone::UpdateLevelMeters() {
  auto* received = Item<QProgressBar>(IDC_PHONE_LEVEL_RX);
  auto* sent = Item<QProgressBar>(IDC_PHONE_LEVEL_TX);
  unsigned tx = 0;
  unsigned rx = 0;
  sip::Engine* engine = SipAgent();
  // With no conference slot (-1) or no engine, both levels stay 0 and the meters show empty.
  if (g_session.callConfSlot != -1 && engine) engine->GetSignalLevel(g_session.callConfSlot, &tx, &rx);
  // The bars end at 150: anything louder shows full.
  ShowLevel(received, rx);
  ShowLevel(sent, tx);
  // The flag is only ever set here, and set once any sent level above 0 is seen.
  if (tx > 0) g_session.micLevelSeen = true;
}
