// Calls: placing, answering and ending them, and liblinphone's call states
// mapped onto the program's (CALLING, EARLY, CONFIRMED, DISCONNECTED).
#include <bctoolbox/port.h>

#include "sip/linphone_engine.h"
#include "sip/sip_text.h"

namespace sip {
namespace {

// Builds a SIP error info carrying statusCode and the reason liblinphone maps it to, so that a
// decline goes out with that exact code: 486 is sent as 486.
ErrorInfoPtr SipError(int statusCode) {
  ErrorInfoPtr error(linphone_factory_create_error_info(linphone_factory_get()));
  linphone_error_info_set(error.get(), "SIP", linphone_error_code_to_reason(statusCode), statusCode, nullptr, nullptr);
  return error;
}

// Calls with no final answer yet; only these are declined instead of being ended with BYE.
bool Unanswered(const CallInfo& info) {
  return info.state == CallState::Incoming || info.state == CallState::Early || info.state == CallState::Calling ||
         info.state == CallState::Null;
}

// States in which a re-INVITE of ours waits for its answer.
bool AwaitsOwnReinvite(LinphoneCallState state) {
  return state == LinphoneCallUpdating || state == LinphoneCallPausing || state == LinphoneCallResuming;
}

}  // namespace

LinphoneEngine::CallRecord* LinphoneEngine::FindCall(int callId) {
  const auto it = calls_.find(callId);
  return it == calls_.end() ? nullptr : &it->second;
}

const LinphoneEngine::CallRecord* LinphoneEngine::FindCall(int callId) const {
  const auto it = calls_.find(callId);
  return it == calls_.end() ? nullptr : &it->second;
}

// A linear search over the records; -1 when the engine has not adopted the call, as for states
// before OutgoingInit or IncomingReceived.
int LinphoneEngine::CallIdOf(const LinphoneCall* call) const {
  for (const auto& [id, record] : calls_) {
    if (record.call.get() == call) return id;
  }
  return -1;
}

// Takes a reference of its own on the call, so the record stays valid until the Released deferral
// erases it. The remote URI and display text are filled in once, here. A record already under
// callId is replaced.
int LinphoneEngine::AdoptCall(LinphoneCall* call, int callId, bool incoming) {
  CallRecord record;
  record.call = CallPtr(linphone_call_ref(call));
  record.info.id = callId;
  record.info.incoming = incoming;
  if (const LinphoneAddress* remote = linphone_call_get_remote_address(call)) {
    const char* display = linphone_address_get_display_name(remote);
    record.info.remoteUri = UriOnly(remote);
    record.info.remoteInfo = RemoteInfoText(display ? display : "", record.info.remoteUri);
  }
  calls_[callId] = std::move(record);
  return callId;
}

// Matches the call's proxy config against each live account's proxy. A call with no proxy, or with
// no matching account, is put on the default account, which can be -1.
int LinphoneEngine::AccountIdOfCall(LinphoneCall* call) const {
  const LinphoneProxyConfig* proxy = linphone_call_params_get_proxy_config(linphone_call_get_params(call));
  for (const auto& [id, record] : accounts_) {
    if (proxy && record.account && !record.removed && ProxyOf(id) == proxy) return id;
  }
  return defaultAccount_;
}

// Only changes are reported: the same state twice leaves the record untouched. Connected followed
// by StreamsRunning therefore raises one CONFIRMED report, and the status code stays the one from
// the first.
void LinphoneEngine::ReportState(int callId, CallState state, int statusCode) {
  CallRecord* record = FindCall(callId);
  if (!record || record->info.state == state) return;
  record->info.state = state;
  record->info.lastStatusCode = statusCode;
  if (callbacks_) callbacks_->OnCallState(callId);
}

// Unlike ReportState, this reports every time, even when the status is unchanged.
void LinphoneEngine::ReportMedia(int callId, MediaStatus status) {
  CallRecord* record = FindCall(callId);
  if (!record) return;
  record->info.mediaStatus = status;
  if (callbacks_) callbacks_->OnCallMediaState(callId);
}

// The checks run in order. No answer at all gives 408 whatever the code. Then a failure response
// of 300 or more is used, then the code this side chose (a decline code, 487 for a cancel, 200 for
// a BYE), then 200 for a confirmed call. Example: a ringing outgoing call we cancel has no error
// code and localEndCode 487, so it ends with 487.
int LinphoneEngine::EndStatusCode(const CallRecord& record) const {
  const LinphoneErrorInfo* error = linphone_call_get_error_info(record.call.get());
  const int code = error ? linphone_error_info_get_protocol_code(error) : 0;
  if (NoAnswer(error)) return 408;
  if (code >= 300) return code;
  if (record.localEndCode > 0) return record.localEndCode;
  if (record.info.state == CallState::Confirmed) return 200;
  // Ended before an answer without a final response: the request timed out
  // or could not be sent.
  return linphone_call_get_state(record.call.get()) == LinphoneCallError ? 408 : 487;
}

void LinphoneEngine::HandleCallState(LinphoneCall* call, LinphoneCallState state) {
  int id = CallIdOf(call);
  if (id < 0) {
    if (state == LinphoneCallOutgoingInit) {
      // The id MakeCall already handed to the program.
      id = AdoptCall(call, pendingOutgoingId_ >= 0 ? pendingOutgoingId_ : nextCallId_++, false);
      // Cleared at once, so an outgoing call that liblinphone starts on its own later takes a
      // fresh id.
      pendingOutgoingId_ = -1;
    } else if (state == LinphoneCallIncomingReceived) {
      id = AdoptCall(call, nextCallId_++, true);
    } else {
      // A call first seen in any other state is ignored.
      return;
    }
  }
  // A BYE held back by EndAnsweredCall goes out at the first state that is not one of our own
  // re-INVITEs still waiting. If the call has ended by then, the flag is just dropped.
  if (CallRecord* record = FindCall(id); record && record->endWhenAnswered && !AwaitsOwnReinvite(state)) {
    // Off liblinphone's stack, so the re-INVITE's ACK leaves before the BYE.
    record->endWhenAnswered = false;
    if (state != LinphoneCallEnd && state != LinphoneCallError && state != LinphoneCallReleased) {
      deferred_.push_back([this, id] { EndAnsweredCall(id); });
    }
  }
  switch (state) {
    case LinphoneCallOutgoingInit:
    case LinphoneCallOutgoingProgress:
      ReportState(id, CallState::Calling, 0);
      break;
    case LinphoneCallOutgoingRinging:
      ReportState(id, CallState::Early, 180);
      break;
    case LinphoneCallOutgoingEarlyMedia:
    case LinphoneCallIncomingEarlyMedia:
      ReportState(id, CallState::Early, 183);
      break;
    case LinphoneCallIncomingReceived: {
      CallRecord* record = FindCall(id);
      // Set directly, not through ReportState: the program learns of the call through
      // OnIncomingCall, not through a state report.
      record->info.state = CallState::Incoming;
      if (callbacks_) callbacks_->OnIncomingCall(AccountIdOfCall(call), id);
      break;
    }
    case LinphoneCallConnected:
      ReportState(id, CallState::Confirmed, 200);
      break;
    case LinphoneCallStreamsRunning: {
      // Connected has usually reported CONFIRMED already, so this adds no second report. The slot,
      // echo setting, speaker mute, recording and media report follow each time streams start, as
      // after a resume, but a slot is created only once.
      ReportState(id, CallState::Confirmed, 200);
      CallRecord* record = FindCall(id);
      if (!record || record->info.state != CallState::Confirmed) break;
      if (record->info.confSlot < 0) record->info.confSlot = NewSlot(SlotKind::Call, id);
      if (config_.echoBypassed) linphone_call_enable_echo_cancellation(call, FALSE);
      ApplySpeakerMute();
      StartRecordingIfReady(id);
      ReportMedia(id, MediaStatus::Active);
      break;
    }
    case LinphoneCallPaused:
      ReportMedia(id, MediaStatus::LocalHold);
      break;
    case LinphoneCallPausedByRemote:
      ReportMedia(id, MediaStatus::RemoteHold);
      break;
    case LinphoneCallEnd:
    case LinphoneCallError: {
      CallRecord* record = FindCall(id);
      // End and Error can both arrive; the second finds the call Disconnected and changes nothing.
      if (!record || record->info.state == CallState::Disconnected) break;
      // Worked out before ReportState marks the call Disconnected, because EndStatusCode still
      // needs the CONFIRMED state to give 200.
      const int code = EndStatusCode(*record);
      StopConferenceRecordingOf(id);
      // The bridge port goes with the media.
      if (record->info.confSlot >= 0) slots_.erase(record->info.confSlot);
      record->info.confSlot = -1;
      record->info.mediaStatus = MediaStatus::None;
      ReportState(id, CallState::Disconnected, code);
      break;
    }
    case LinphoneCallReleased:
      // The record is erased off liblinphone's stack, after the program has had its DISCONNECTED
      // report. Until then GetCallInfo still finds the call. Its recorder, if any, is marked as no
      // longer recording.
      deferred_.push_back([this, id] {
        const auto it = calls_.find(id);
        if (it == calls_.end()) return;
        if (it->second.recorderId >= 0) {
          const auto recorder = recorders_.find(it->second.recorderId);
          if (recorder != recorders_.end()) recorder->second.recording = false;
        }
        calls_.erase(it);
      });
      break;
    default:
      break;
  }
}

// Maps the progress of a transfer to status codes: 100, then 180, then a final 200 or 500.
void LinphoneEngine::HandleTransfer(LinphoneCall* call, LinphoneCallState state) {
  const int id = CallIdOf(call);
  CallRecord* record = FindCall(id);
  if (!record || !callbacks_ || record->transferReportsOff) return;
  int code = 0;
  std::string text;
  bool final = false;
  switch (state) {
    case LinphoneCallOutgoingInit:
    case LinphoneCallOutgoingProgress:
      code = 100;
      text = "Trying";
      break;
    case LinphoneCallOutgoingRinging:
    case LinphoneCallOutgoingEarlyMedia:
      code = 180;
      text = "Ringing";
      break;
    case LinphoneCallConnected:
    case LinphoneCallStreamsRunning:
      code = 200;
      text = "OK";
      final = true;
      break;
    case LinphoneCallError:
    case LinphoneCallEnd:
      code = 500;
      text = "Transfer failed";
      final = true;
      break;
    default:
      return;
  }
  // more starts true, so a program that leaves it alone keeps getting reports until a final one;
  // once a report is final, or the program sets more to false, reports stop for this call.
  bool more = true;
  callbacks_->OnCallTransferStatus(id, code, text, final, &more);
  if (CallRecord* after = FindCall(id); after && (!more || final)) after->transferReportsOff = true;
}

int LinphoneEngine::MakeCall(int accountId, const std::string& uri, int* callId) {
  // callId reads -1 after every failure.
  if (callId) *callId = -1;
  if (!Usable()) return 1;
  LinphoneCore* core = core_.get();
  const DispatchScope scope(this);
  const AddressPtr to(linphone_core_interpret_url(core, uri.c_str()));
  if (!to) return 1;
  const CallParamsPtr params(linphone_core_create_call_params(core, nullptr));
  linphone_call_params_enable_video(params.get(), FALSE);
  // An accountId of -1 means the default account. An account with no proxy config leaves the
  // params' proxy unset.
  if (LinphoneProxyConfig* proxy = ProxyOf(accountId < 0 ? defaultAccount_ : accountId)) {
    linphone_call_params_set_proxy_config(params.get(), proxy);
  }
  // liblinphone reports the first states inside the invite: the program must
  // hold the id before then.
  const int id = nextCallId_++;
  if (callId) *callId = id;
  // HandleCallState adopts the call under this id when OutgoingInit arrives inside the invite
  // below.
  pendingOutgoingId_ = id;
  LinphoneCall* call = linphone_core_invite_address_with_params(core, to.get(), params.get());
  pendingOutgoingId_ = -1;
  if (call || FindCall(id)) return 0;  // a call that reported states reports its end too
  if (callId) *callId = -1;
  return 1;
}

// statusCode picks the action: 180 rings, 183 accepts early media, 2xx accepts, and 300 to 699
// declines; any other code fails. Only incoming calls that are still unanswered qualify.
int LinphoneEngine::Answer(int callId, int statusCode) {
  if (!Usable()) return 1;
  CallRecord* record = FindCall(callId);
  if (!record || !record->info.incoming || !Unanswered(record->info)) return 1;
  LinphoneCall* call = record->call.get();
  const DispatchScope scope(this);
  if (statusCode == 180) {
    linphone_call_notify_ringing(call);
    // EARLY is reported here at once rather than waited for from a state change.
    ReportState(callId, CallState::Early, 180);
    return 0;
  }
  if (statusCode == 183) return linphone_call_accept_early_media(call) == 0 ? 0 : 1;
  if (statusCode >= 200 && statusCode < 300) {
    const CallParamsPtr params(linphone_core_create_call_params(core_.get(), call));
    linphone_call_params_enable_video(params.get(), FALSE);
    // A recorder bound before the answer gets its file set on the accept params.
    if (record->recorderId >= 0) {
      const auto recorder = recorders_.find(record->recorderId);
      if (recorder != recorders_.end())
        linphone_call_params_set_record_file(params.get(), recorder->second.path.c_str());
    }
    return linphone_call_accept_with_params(call, params.get()) == 0 ? 0 : 1;
  }
  if (statusCode >= 300 && statusCode < 700) {
    // Kept for EndStatusCode, which uses it when the call's error info holds no failure code of
    // its own.
    record->localEndCode = statusCode;
    return linphone_call_decline_with_error_info(call, SipError(statusCode).get()) == 0 ? 0 : 1;
  }
  return 1;
}

int LinphoneEngine::Hangup(int callId, int statusCode) {
  if (!Usable()) return 1;
  CallRecord* record = FindCall(callId);
  if (!record || record->info.state == CallState::Disconnected) return 1;
  LinphoneCall* call = record->call.get();
  const DispatchScope scope(this);
  // Unanswered incoming calls are declined with 603 unless a code from 300 to 699 is given, so
  // Hangup(id, 200) sends 603. Confirmed calls end with BYE. Anything else is an outgoing call not
  // yet answered: it is cancelled and ends with 487.
  if (record->info.incoming && Unanswered(record->info)) {
    const int code = statusCode >= 300 && statusCode < 700 ? statusCode : 603;
    record->localEndCode = code;
    return linphone_call_decline_with_error_info(call, SipError(code).get()) == 0 ? 0 : 1;
  }
  // An unanswered outgoing call is cancelled, an answered one gets BYE.
  if (record->info.state == CallState::Confirmed) return EndAnsweredCall(callId);
  record->localEndCode = 487;
  return linphone_call_terminate(call) == 0 ? 0 : 1;
}

// liblinphone sends the BYE across a re-INVITE of ours that is still
// unanswered, then never ACKs the 200 that comes for it and ends the dialog
// once more for each copy the far end sends again: the call ends as soon as
// that answer is in instead.
int LinphoneEngine::EndAnsweredCall(int callId) {
  CallRecord* record = FindCall(callId);
  if (!record || record->info.state == CallState::Disconnected) return 1;
  // 200 is set first, so a call we end reports 200 even when its BYE has to wait.
  record->localEndCode = 200;
  LinphoneCall* call = record->call.get();
  // While one of our re-INVITEs is unanswered, the end is only flagged; HandleCallState queues the
  // BYE at the call's next state change.
  if (AwaitsOwnReinvite(linphone_call_get_state(call))) {
    record->endWhenAnswered = true;
    return 0;
  }
  const DispatchScope scope(this);
  return linphone_call_terminate(call) == 0 ? 0 : 1;
}

int LinphoneEngine::SendDtmf(int callId, const std::string& digits) {
  if (!Usable()) return 1;
  const CallRecord* record = FindCall(callId);
  if (!record || record->info.state != CallState::Confirmed) return 1;
  const DispatchScope scope(this);
  return linphone_call_send_dtmfs(record->call.get(), digits.c_str()) == 0 ? 0 : 1;
}

int LinphoneEngine::GetCallInfo(int callId, CallInfo* info) const {
  const CallRecord* record = FindCall(callId);
  if (!record || !info) return 1;
  *info = record->info;
  return 0;
}

// Disconnected calls, which stay held until their release, are left out.
std::vector<int> LinphoneEngine::EnumCalls() const {
  std::vector<int> ids;
  for (const auto& [id, record] : calls_) {
    if (record.info.state != CallState::Disconnected) ids.push_back(id);
  }
  return ids;
}

// A call has media while it holds a bridge slot: the slot is created at StreamsRunning and dropped
// when the call ends.
bool LinphoneEngine::CallHasMedia(int callId) const {
  const CallRecord* record = FindCall(callId);
  return record && record->info.confSlot >= 0;
}

// -1 for an unknown call or one without media.
int LinphoneEngine::CallConfPort(int callId) const {
  const CallRecord* record = FindCall(callId);
  return record ? record->info.confSlot : -1;
}

}  // namespace sip
