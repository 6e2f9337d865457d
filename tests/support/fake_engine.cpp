/*
 * Implements the engine by storing each request in public fields and returning canned results. A
 * test sets fields such as initResult, makeCallResult or recorderCreateResult before the program
 * runs, then reads accounts, calls, hangups or connections afterward. Accounts, calls and
 * recorders take ids from separate counters that start at zero and never reuse an id. No method in
 * this file invokes the stored callbacks, and no method here changes a call's state after
 * MakeCall.
 */
#include "tests/support/fake_engine.h"

#include "sip/wav_file.h"

// Config and callbacks are kept even when initResult is non-zero, so a test can see what a failed
// Init received.
int FakeEngine::Init(const sip::EngineConfig& engineConfig, sip::Callbacks* engineCallbacks) {
  config = engineConfig;
  callbacks = engineCallbacks;
  return initResult;
}

int FakeEngine::Start() {
  running = true;
  return 0;
}

// Only a running engine counts a destroy. A second Destroy, or one before Start, returns early.
// whileDestroying runs after `running` is already false.
void FakeEngine::Destroy() {
  if (!running) return;
  running = false;
  ++destroyCount;
  if (whileDestroying) whileDestroying();
}

// Shares its id counter with AddAccount and stores a default-constructed config.
int FakeEngine::AddLocalAccount(bool makeDefault, int* accountId) {
  const int id = nextAccount_++;
  accounts[id] = sip::AccountConfig{};
  if (makeDefault) defaultAccount = id;
  if (accountId) *accountId = id;
  return 0;
}

int FakeEngine::AddAccount(const sip::AccountConfig& account, bool makeDefault, int* accountId) {
  const int id = nextAccount_++;
  accounts[id] = account;
  if (makeDefault) defaultAccount = id;
  if (accountId) *accountId = id;
  return 0;
}

// The id is recorded even when unknown, which then returns −1.
int FakeEngine::RemoveAccount(int accountId) {
  removedAccounts.push_back(accountId);
  return accounts.erase(accountId) ? 0 : -1;
}

// The account argument is ignored. A refused call takes no id. A new call is in Calling state with
// the CallInfo defaults for media.
int FakeEngine::MakeCall(int, const std::string& uri, int* callId) {
  if (makeCallResult != 0) return makeCallResult;
  const int id = nextCall_++;
  sip::CallInfo info;
  info.id = id;
  info.state = sip::CallState::Calling;
  info.remoteUri = uri;
  calls[id] = info;
  if (callId) *callId = id;
  return 0;
}

// Neither Answer nor Hangup changes the call. Both record the request and return −1 for an id not
// in `calls`.
int FakeEngine::Answer(int callId, int statusCode) {
  answers.emplace_back(callId, statusCode);
  return calls.count(callId) ? 0 : -1;
}

int FakeEngine::Hangup(int callId, int statusCode) {
  hangups.emplace_back(callId, statusCode);
  return calls.count(callId) ? 0 : -1;
}

int FakeEngine::SendDtmf(int callId, const std::string& digits) {
  dtmf.emplace_back(callId, digits);
  return 0;
}

int FakeEngine::GetCallInfo(int callId, sip::CallInfo* info) const {
  const auto it = calls.find(callId);
  if (it == calls.end()) return -1;
  if (info) *info = it->second;
  return 0;
}

std::vector<int> FakeEngine::EnumCalls() const {
  std::vector<int> ids;
  for (const auto& [id, info] : calls) ids.push_back(id);
  return ids;
}

// Media counts only where a test has set mediaStatus to Active.
bool FakeEngine::CallHasMedia(int callId) const {
  const auto it = calls.find(callId);
  return it != calls.end() && it->second.mediaStatus == sip::MediaStatus::Active;
}

int FakeEngine::CallConfPort(int callId) const {
  const auto it = calls.find(callId);
  return it == calls.end() ? -1 : it->second.confSlot;
}

int FakeEngine::ConfConnect(int sourceSlot, int sinkSlot) {
  connections.emplace_back(sourceSlot, sinkSlot);
  return 0;
}

int FakeEngine::GetSignalLevel(int, unsigned* txLevel, unsigned* rxLevel) const {
  if (txLevel) *txLevel = signalTx;
  if (rxLevel) *rxLevel = signalRx;
  return 0;
}

// On failure the out id is −1. With recorderWritesFiles, an empty 16 kHz mono WAV is written at
// `path` before the id is given.
int FakeEngine::RecorderCreate(const std::string& path, int* recorderId) {
  if (recorderCreateResult != 0) {
    if (recorderId) *recorderId = -1;
    return recorderCreateResult;
  }
  if (recorderWritesFiles) sip::WriteMonoWav(path, 16000, {});
  const int id = nextRecorder_++;
  recorders[id] = path;
  if (recorderId) *recorderId = id;
  return 0;
}

// Recorder 0 gets port 100; the id is not checked against `recorders`.
int FakeEngine::RecorderConfPort(int recorderId) const { return 100 + recorderId; }

int FakeEngine::RecorderDestroy(int recorderId) {
  destroyedRecorders.push_back(recorderId);
  return recorders.erase(recorderId) ? 0 : -1;
}

int FakeEngine::SetCodecPriority(const std::string& codecId, int priority) {
  codecPriorities[codecId] = priority;
  return 0;
}

// A codec never set reads as priority 0.
int FakeEngine::CodecPriority(const std::string& codecId) const {
  const auto it = codecPriorities.find(codecId);
  return it == codecPriorities.end() ? 0 : it->second;
}

int FakeEngine::SendMessage(int accountId, const std::string& toUri, const std::string& body) {
  messages.push_back({accountId, toUri, body});
  return 0;
}
