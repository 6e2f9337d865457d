// A SIP engine that records what the program asks of it, for tests of the
// windows that do not need a real SIP exchange.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sip/engine.h"

class FakeEngine : public sip::Engine {
 public:
  struct Message {
    int accountId;
    std::string to;
    std::string body;
  };

  int Init(const sip::EngineConfig& config, sip::Callbacks* callbacks) override;
  int Start() override;
  void Destroy() override;
  bool IsRunning() const override { return running; }
  int LocalPort() const override { return 5099; }

  int AddLocalAccount(bool makeDefault, int* accountId) override;
  int AddAccount(const sip::AccountConfig& config, bool makeDefault, int* accountId) override;
  int DefaultAccount() const override { return defaultAccount; }
  int RemoveAccount(int accountId) override;

  int MakeCall(int accountId, const std::string& uri, int* callId) override;
  int Answer(int callId, int statusCode) override;
  int Hangup(int callId, int statusCode) override;
  int SendDtmf(int callId, const std::string& digits) override;
  int GetCallInfo(int callId, sip::CallInfo* info) const override;
  std::vector<int> EnumCalls() const override;
  bool CallHasMedia(int callId) const override;
  int CallConfPort(int callId) const override;

  int ConfConnect(int sourceSlot, int sinkSlot) override;
  int GetSignalLevel(int slot, unsigned* txLevel, unsigned* rxLevel) const override;
  int AdjustTxLevel(int slot, float level) override {
    txLevels.emplace_back(slot, level);
    return 0;
  }
  int AdjustRxLevel(int slot, float level) override {
    rxLevels.emplace_back(slot, level);
    return 0;
  }

  int RecorderCreate(const std::string& path, int* recorderId) override;
  int RecorderConfPort(int recorderId) const override;
  int RecorderDestroy(int recorderId) override;

  int SetCodecPriority(const std::string& codecId, int priority) override;
  int CodecPriority(const std::string& codecId) const override;

  std::vector<sip::SoundDevice> EnumSoundDevices() const override { return soundDevices; }
  int SetSoundDevices(const std::string& capture, const std::string& playback) override {
    chosenDevices.emplace_back(capture, playback);
    return 0;
  }

  int SendMessage(int accountId, const std::string& toUri, const std::string& body) override;
  int RegisterThread() override { return 0; }

  // What the program did.
  sip::EngineConfig config;
  sip::Callbacks* callbacks = nullptr;
  bool running = false;
  int initResult = 0;  // set non-zero to make Init fail
  int destroyCount = 0;
  // Runs inside Destroy, where the real engine waits for the un-register.
  std::function<void()> whileDestroying;
  int defaultAccount = -1;
  std::map<int, sip::AccountConfig> accounts;
  std::vector<int> removedAccounts;
  std::vector<Message> messages;
  std::map<int, sip::CallInfo> calls;
  std::vector<std::pair<int, int>> answers;  // call, code
  std::vector<std::pair<int, int>> hangups;  // call, code
  std::vector<std::pair<int, std::string>> dtmf;
  std::vector<std::pair<int, int>> connections;
  std::map<int, std::string> recorders;
  std::vector<int> destroyedRecorders;
  std::map<std::string, int> codecPriorities;
  std::vector<std::pair<int, float>> txLevels;  // slot, level
  std::vector<std::pair<int, float>> rxLevels;
  std::vector<sip::SoundDevice> soundDevices;
  std::vector<std::pair<std::string, std::string>> chosenDevices;  // capture, playback
  unsigned signalTx = 0;                                           // what GetSignalLevel reports for a call's slot
  unsigned signalRx = 0;
  int makeCallResult = 0;            // set non-zero to refuse calls
  int recorderCreateResult = 0;      // set non-zero to make recorders fail
  bool recorderWritesFiles = false;  // like the real recorder: an empty WAV from the start

 private:
  int nextAccount_ = 0;
  int nextCall_ = 0;
  int nextRecorder_ = 0;
};
