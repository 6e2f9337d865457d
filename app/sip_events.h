// What the SIP agent reports, written into the program's windows: the
// registration, the call callbacks and the service's replies.
#pragma once

#include "sip/engine.h"

class SipEvents : public sip::Callbacks {
 public:
  void OnIncomingCall(int accountId, int callId) override;
  void OnCallState(int callId) override;
  void OnCallMediaState(int callId) override;
  void OnPager(const sip::PagerInfo& message) override;
  void OnRegState(const sip::RegInfo& reg) override;
  void OnCallTransferStatus(int callId, int statusCode, const std::string& text, bool final,
                            bool* continueReports) override;
  void OnRecorderFailed(int recorderId) override;

  // The one instance the agent reports to.
  static SipEvents& Instance();
};
