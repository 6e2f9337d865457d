// A SIP peer on a plain UDP socket on 127.0.0.1, for what sipp cannot do:
// send a thousand requests at once, forge a Via, answer from another port,
// read every byte the engine sends. It writes its requests byte for byte, as
// a hostile host may; it reads and answers with belle-sip.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "sip/sip_message.h"

namespace siptest {

class RawPeer {
 public:
  RawPeer();
  ~RawPeer();
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  void SendTo(int port, const std::string& datagram) const;
  // The next datagram for which `wanted` holds (the others are dropped),
  // driving the event loop meanwhile; nothing after `maxMs`.
  std::optional<std::string> Receive(const std::function<bool(const std::string&)>& wanted, int maxMs = 10000) const;
  // The next request of `method` ("MESSAGE"), or the next response.
  std::optional<std::string> ReceiveRequest(const std::string& method, int maxMs = 10000) const;
  std::optional<std::string> ReceiveResponse(int maxMs = 10000) const;

 private:
  int socket_ = -1;
  int port_ = 0;
};

// A MESSAGE outside a dialog from "tovrelbox" at `from` to the engine at
// `to`, with `via` as its top Via ("" for the honest one with rport), its
// branch "z9hG4bK" + `branch` (the Call-ID when none is given).
std::string MessageRequest(const std::string& from, const std::string& to, const std::string& body,
                           const std::string& callId, const std::string& via = "", const std::string& branch = "");

// The answer `status` to `request`, its Via, From, To, Call-ID and CSeq
// copied, with the header `extra` ("Name: value") when one is given.
std::string ResponseTo(const std::string& request, int status, const std::string& reason,
                       const std::string& extra = "");

// A datagram read with belle-sip; the test fails on one it cannot read.
std::optional<sip::SipMessage> Read(const std::string& datagram);
// Its Call-ID; a URI as belle-sip writes it.
std::string CallIdOf(const sip::SipMessage& message);
std::string UriText(belle_sip_uri_t* uri);

}  // namespace siptest
