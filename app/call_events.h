// The softphone's call state machine: what the SIP engine reports about the
// outgoing, the incoming and the three-way call, written into the pages, the
// sounds, the recorder, the bridge and the call records.
#pragma once

#include <string>

// A new incoming call: let it ring when no other call exists, else busy.
void on_incoming_call(int accountId, int callId);
// Every change of a call's state.
void on_call_state(int callId);
// A call's media changed: connect it on the bridge.
void on_call_media_state(int callId);
// The current call's recording lost what it wrote: the user learns it now.
void on_recorder_failed(int recorderId);

// The caller text of an incoming call: the nine characters of the remote
// party's text that follow its first one.
std::string IncomingCallerText(const std::string& remoteInfo);

// The recording's file name for a call started at `startTime` (seconds since
// the epoch, local time) to `number`; only the number's digits go into it, so
// the name can never leave the record folder.
std::string RecordingFileName(long long startTime, const std::string& number);
