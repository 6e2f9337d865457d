// The conference bridge as the program sees it (slot 0 the sound device, a
// slot per call with media, a port per recorder), mapped onto liblinphone:
// a call is always heard on the sound device, two joined calls form a local
// conference; the recorders are in linphone_recorder.cpp.

#include <mediastreamer2/mediastream.h>

#include "sip/linphone_engine.h"
#include "sip/linphone_lookup.h"
#include "sip/sip_text.h"

namespace sip {
namespace {

constexpr int kSoundDeviceSlot = 0;

}  // namespace

int LinphoneEngine::NewSlot(SlotKind kind, int id) {
  const int slot = nextSlot_++;
  slots_[slot] = SlotTarget{kind, id};
  return slot;
}

const LinphoneEngine::SlotTarget* LinphoneEngine::FindSlot(int slot) const {
  const auto it = slots_.find(slot);
  return it == slots_.end() ? nullptr : &it->second;
}

LinphoneCall* LinphoneEngine::CallOfSlot(int slot) const {
  const SlotTarget* target = FindSlot(slot);
  if (!target || target->kind != SlotKind::Call) return nullptr;
  const CallRecord* record = FindCall(target->id);
  return record ? record->call.get() : nullptr;
}

// The call the sound device is talking with: the current one, else any call
// with media.
LinphoneCall* LinphoneEngine::SoundDeviceCall() const {
  if (LinphoneCall* current = linphone_core_get_current_call(core_.get())) return current;
  for (const auto& [id, record] : calls_) {
    if (record.info.confSlot >= 0) return record.call.get();
  }
  return nullptr;
}

int LinphoneEngine::ConfConnect(int sourceSlot, int sinkSlot) {
  if (!Usable()) return 1;
  const SlotTarget* source = FindSlot(sourceSlot);
  const SlotTarget* sink = FindSlot(sinkSlot);
  const bool sourceIsDevice = sourceSlot == kSoundDeviceSlot;
  const bool sinkIsDevice = sinkSlot == kSoundDeviceSlot;
  const DispatchScope scope(this);

  if (sink && sink->kind == SlotKind::Recorder) {
    // The microphone is always part of a call's recording.
    if (sourceIsDevice) return 0;
    if (source && source->kind == SlotKind::Call) return BindRecorder(sink->id, source->id);
    return 1;
  }
  // liblinphone connects every call with media to the sound device itself.
  if (sourceIsDevice && sink && sink->kind == SlotKind::Call) return 0;
  if (sinkIsDevice && source && source->kind == SlotKind::Call) return 0;
  if (source && sink && source->kind == SlotKind::Call && sink->kind == SlotKind::Call) {
    if (source->id == sink->id) return 0;
    if (!CanJoin(source->id, sink->id)) return 1;
    // Joining re-INVITEs both calls; from inside a report about one of them
    // (its media just started, its ACK not yet sent) that would overtake
    // the ACK, so it waits until liblinphone is off the stack.
    deferred_.push_back([this, a = source->id, b = sink->id] {
      if (CanJoin(a, b)) JoinInConference(a, b);
    });
    return 0;
  }
  return 1;
}

int LinphoneEngine::GetSignalLevel(int slot, unsigned* txLevel, unsigned* rxLevel) const {
  if (!core_ || !OnOwnerThread()) return 1;
  unsigned tx = 0;
  unsigned rx = 0;
  const bool micMuted = !linphone_core_mic_enabled(core_.get());
  if (slot == kSoundDeviceSlot) {
    // To the device: what the far end says; from it: the microphone.
    if (LinphoneCall* call = SoundDeviceCall()) {
      tx = LevelFromDbm0(linphone_call_get_play_volume(call));
      rx = micMuted ? 0 : LevelFromDbm0(linphone_call_get_record_volume(call));
    }
  } else if (const SlotTarget* target = FindSlot(slot)) {
    if (target->kind == SlotKind::Call) {
      // To the call: what we send; from it: what arrives.
      LinphoneCall* call = CallOfSlot(slot);
      if (!call) return 1;
      // The record volume is measured before the mute: a muted microphone
      // sends silence whatever it picks up.
      tx = micMuted ? 0 : LevelFromDbm0(linphone_call_get_record_volume(call));
      rx = LevelFromDbm0(linphone_call_get_play_volume(call));
    }
  } else {
    return 1;
  }
  if (txLevel) *txLevel = tx;
  if (rxLevel) *rxLevel = rx;
  return 0;
}

// Levels only mute (0) or unmute (anything else): liblinphone's volume gains
// would move the system mixer.
int LinphoneEngine::AdjustTxLevel(int slot, float level) {
  if (!Usable()) return 1;
  const bool mute = level <= 0.0f;
  if (slot == kSoundDeviceSlot) {
    // Also for the calls that start later: the speaker stays as the user set it.
    speakerMuted_ = mute;
    ApplySpeakerMute();
    return 0;
  }
  LinphoneCall* call = CallOfSlot(slot);
  if (!call) return 1;
  linphone_call_set_microphone_muted(call, mute ? TRUE : FALSE);
  return 0;
}

int LinphoneEngine::AdjustRxLevel(int slot, float level) {
  if (!Usable()) return 1;
  const bool mute = level <= 0.0f;
  if (slot == kSoundDeviceSlot) {
    linphone_core_enable_mic(core_.get(), mute ? FALSE : TRUE);
    return 0;
  }
  LinphoneCall* call = CallOfSlot(slot);
  if (!call) return 1;
  linphone_call_set_speaker_muted(call, mute ? TRUE : FALSE);
  return 0;
}

// A call's own speaker is what the user hears of it while it talks alone;
// in the conference it is what the call gives the mix, which the other
// members hear too, so there only the conference's own stream is muted (the
// conference's own speaker switch does nothing in this liblinphone).
void LinphoneEngine::ApplySpeakerMute() {
  for (const auto& [id, record] : calls_) {
    if (record.info.state == CallState::Disconnected) continue;
    LinphoneCall* call = record.call.get();
    const bool mute = speakerMuted_ && linphone_call_get_conference(call) == nullptr;
    if ((linphone_call_get_speaker_muted(call) != FALSE) != mute)
      linphone_call_set_speaker_muted(call, mute ? TRUE : FALSE);
  }
  if (!conference_) return;
  if (AudioStream* own = ConferenceOwnStream(conference_.get())) {
    audio_stream_set_spk_gain(own, speakerMuted_ ? 0.0f : 1.0f);
  }
}

// ---------------------------------------------------------------- three-way

bool LinphoneEngine::RegisteredCall(int callId) const {
  const CallRecord* record = FindCall(callId);
  if (!record) return false;
  const LinphoneProxyConfig* proxy =
      linphone_call_params_get_proxy_config(linphone_call_get_params(record->call.get()));
  return proxy && linphone_proxy_config_get_state(proxy) == LinphoneRegistrationOk;
}

bool LinphoneEngine::CanJoin(int callA, int callB) const {
  const CallRecord* a = FindCall(callA);
  const CallRecord* b = FindCall(callB);
  if (!a || !b || a->info.confSlot < 0 || b->info.confSlot < 0) return false;
  // liblinphone crashes when a member of a conference without a registered
  // account hangs up: such calls are not joined.
  return RegisteredCall(callA) && RegisteredCall(callB);
}

int LinphoneEngine::JoinInConference(int callA, int callB) {
  LinphoneCall* callOfA = FindCall(callA)->call.get();
  LinphoneCall* callOfB = FindCall(callB)->call.get();
  const DispatchScope scope(this);
  if (!conference_) {
    const ConferenceParamsPtr params(linphone_core_create_conference_params(core_.get()));
    linphone_conference_params_enable_local_participant(params.get(), TRUE);
    linphone_conference_params_enable_video(params.get(), FALSE);
    // Left with one call, the conference goes on as it is: dissolving it
    // would re-INVITE that call, and when the main call ended the program
    // hangs it up at once, across its re-INVITE.
    linphone_conference_params_enable_one_participant_conference(params.get(), TRUE);
    // The core owns the conference; the engine keeps a reference of its own.
    LinphoneConference* created = linphone_core_create_conference_with_params(core_.get(), params.get());
    if (!created) return 1;
    conference_.reset(linphone_conference_ref(created));
  }
  // The engine has one conference; a call already in a conference is in it
  // (liblinphone may add the current call while it creates the conference).
  for (LinphoneCall* call : {callOfA, callOfB}) {
    if (linphone_call_get_conference(call) != nullptr) continue;
    // Its result reads true (1) on success in this version: the call's own
    // conference is what tells.
    linphone_conference_add_participant(conference_.get(), call);
    if (linphone_call_get_conference(call) == nullptr) return 1;
  }
  ApplySpeakerMute();
  RecordConferenceForItsCall();
  return 0;
}

void LinphoneEngine::HandleConference(LinphoneConference* conference, LinphoneConferenceState state) {
  if (conference != conference_.get()) return;
  if (state == LinphoneConferenceStateTerminationPending) {
    for (auto& [id, recorder] : recorders_) StopConferenceRecording(recorder);
  }
  if (state == LinphoneConferenceStateTerminated || state == LinphoneConferenceStateDeleted) conference_.reset();
}

}  // namespace sip
