#include "tests/sip/raw_peer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "tests/sip/sipp_peer.h"

namespace siptest {

RawPeer::RawPeer() {
  socket_ = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // Binding port 0 lets the kernel choose a port, and getsockname reads it back into address; if
  // either call fails, port_ stays 0.
  if (bind(socket_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port_ = ntohs(address.sin_port);
  }
  // The engine's answers to a burst wait here until read.
  const int queue = 4 * 1024 * 1024;
  // SO_RCVBUFFORCE can pass the system's usual buffer limit but needs privilege; its result is
  // unchecked, so without privilege the default buffer stays.
  setsockopt(socket_, SOL_SOCKET, SO_RCVBUFFORCE, &queue, sizeof queue);
}

RawPeer::~RawPeer() {
  if (socket_ >= 0) close(socket_);
}

void RawPeer::SendTo(int port, const std::string& datagram) const {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(port));
  sendto(socket_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

std::optional<std::string> RawPeer::Receive(const std::function<bool(const std::string&)>& wanted, int maxMs) const {
  std::optional<std::string> found;
  std::string buffer(65536, '\0');
  PumpUntil(
      [&] {
        // Each pass reads every waiting datagram until one matches, discarding those that do not;
        // an empty socket makes recv fail, and returning false lets PumpUntil go on pumping.
        while (!found) {
          const ssize_t length = recv(socket_, buffer.data(), buffer.size(), MSG_DONTWAIT);
          if (length < 0) return false;
          const std::string datagram = buffer.substr(0, static_cast<size_t>(length));
          if (wanted(datagram)) found = datagram;
        }
        return true;
      },
      maxMs);
  return found;
}

std::optional<std::string> RawPeer::ReceiveRequest(const std::string& method, int maxMs) const {
  return Receive(
      [&](const std::string& datagram) {
        const std::optional<sip::SipMessage> message = sip::SipMessage::Parse(datagram);
        return message && message->Request() && method == belle_sip_request_get_method(message->Request());
      },
      maxMs);
}

std::optional<std::string> RawPeer::ReceiveResponse(int maxMs) const {
  return Receive(
      [](const std::string& datagram) {
        const std::optional<sip::SipMessage> message = sip::SipMessage::Parse(datagram);
        return message && message->IsResponse();
      },
      maxMs);
}

std::string MessageRequest(const std::string& from, const std::string& to, const std::string& body,
                           const std::string& callId, const std::string& via, const std::string& branch) {
  return "MESSAGE sip:client@" + to + " SIP/2.0\r\n" +
         "Via: " + (via.empty() ? "SIP/2.0/UDP " + from + ";rport" : via) + ";branch=z9hG4bK" +
         (branch.empty() ? callId : branch) + "\r\n" + "From: <sip:tovrelbox@" + from + ">;tag=f" + callId + "\r\n" +
         "To: <sip:client@" + to + ">\r\n" + "Call-ID: " + callId + "\r\n" + "CSeq: 1 MESSAGE\r\n" +
         "Max-Forwards: 70\r\n" + "Content-Type: text/plain\r\n" + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

std::string ResponseTo(const std::string& request, int status, const std::string& reason, const std::string& extra) {
  const std::optional<sip::SipMessage> read = Read(request);
  // A datagram that is unreadable or is a response gives an empty string, and Read has already
  // failed the test.
  if (!read || !read->Request()) return {};
  const sip::BelleRef<belle_sip_response_t> response = sip::ResponseTo(read->Request(), status, reason.c_str());
  // If extra does not parse as a header, the response goes out without it.
  if (belle_sip_header_t* header = extra.empty() ? nullptr : belle_sip_header_parse(extra.c_str())) {
    belle_sip_message_add_header(BELLE_SIP_MESSAGE(response.get()), header);
  }
  return sip::WireText(BELLE_SIP_MESSAGE(response.get()), {});
}

std::optional<sip::SipMessage> Read(const std::string& datagram) {
  std::optional<sip::SipMessage> message = sip::SipMessage::Parse(datagram);
  EXPECT_TRUE(message) << "belle-sip reads no SIP in:\n" << datagram;
  return message;
}

std::string CallIdOf(const sip::SipMessage& message) {
  const auto* id = message.Header<belle_sip_header_call_id_t>();
  const char* text = id ? belle_sip_header_call_id_get_call_id(id) : nullptr;
  // No Call-ID header, or one without a value, gives an empty string.
  return text ? text : "";
}

std::string UriText(belle_sip_uri_t* uri) { return uri ? sip::BelleText(uri) : std::string(); }

}  // namespace siptest
