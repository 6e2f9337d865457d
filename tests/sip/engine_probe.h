// Records what the engine reports, and lets a test act inside a callback the
// way the program does (answering inside OnIncomingCall, creating a recorder
// inside the CALLING report).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sip/engine.h"

namespace siptest {

// Holds the call state and status code as GetCallInfo gave them at the moment of the report, not
// as they are later.
struct StateReport {
  int callId = -1;
  sip::CallState state = sip::CallState::Null;
  int statusCode = 0;
};

// Each handler first appends to its vector and then calls its optional hook, so a hook already
// sees its own report. The engine field must be set before any call or media report, because those
// handlers call GetCallInfo through it.
class EngineProbe : public sip::Callbacks {
 public:
  sip::Engine* engine = nullptr;
  std::vector<StateReport> states;
  std::vector<int> incoming;
  std::vector<int> mediaActive;
  std::vector<sip::RegInfo> registrations;
  std::vector<sip::PagerInfo> pagers;
  std::vector<int> failedRecorders;
  std::function<void(int callId, const sip::CallInfo& info)> onState;
  std::function<void(int callId)> onIncoming;
  std::function<void(int callId, const sip::CallInfo& info)> onMedia;
  std::function<void(const sip::RegInfo& reg)> onReg;
  std::function<void(const sip::PagerInfo& message)> onPager;

  void OnIncomingCall(int, int callId) override {
    incoming.push_back(callId);
    if (onIncoming) onIncoming(callId);
  }
  void OnCallState(int callId) override {
    sip::CallInfo info;
    // The result of GetCallInfo is not checked; the report stores whatever info holds afterwards.
    engine->GetCallInfo(callId, &info);
    states.push_back({callId, info.state, info.lastStatusCode});
    if (onState) onState(callId, info);
  }
  void OnCallMediaState(int callId) override {
    sip::CallInfo info;
    engine->GetCallInfo(callId, &info);
    // Only reports of Active media are recorded here, while onMedia hears every media report.
    if (info.mediaStatus == sip::MediaStatus::Active) mediaActive.push_back(callId);
    if (onMedia) onMedia(callId, info);
  }
  void OnPager(const sip::PagerInfo& message) override {
    pagers.push_back(message);
    if (onPager) onPager(message);
  }
  void OnRegState(const sip::RegInfo& reg) override {
    registrations.push_back(reg);
    if (onReg) onReg(reg);
  }
  // Transfer reports are ignored, and the out parameter is left untouched.
  void OnCallTransferStatus(int, int, const std::string&, bool, bool*) override {}
  void OnRecorderFailed(int recorderId) override { failedRecorders.push_back(recorderId); }

  // Searches every report in arrival order and matches the first one that fits.
  bool HasState(int callId, sip::CallState state) const {
    for (const StateReport& report : states) {
      if (report.callId == callId && report.state == state) return true;
    }
    return false;
  }
  // Returns the states in the order they were reported, repeats included.
  std::vector<sip::CallState> StatesOf(int callId) const {
    std::vector<sip::CallState> list;
    for (const StateReport& report : states) {
      if (report.callId == callId) list.push_back(report.state);
    }
    return list;
  }
};

}  // namespace siptest
