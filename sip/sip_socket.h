// The engine's UDP SIP socket, seen from beside the engine: the datagram
// waiting at the head of its queue with its source as the kernel saw it,
// taking one that the program answers itself, and sending from it. The socket
// belongs to the engine and is never closed here.
#pragma once

#include <sys/socket.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sip {

// An address and port to send to or that a datagram came from.
struct Endpoint {
  sockaddr_storage address{};
  socklen_t size = 0;

  // From a numeric IPv4 or IPv6 address; nothing when `host` is none.
  static std::optional<Endpoint> Numeric(const std::string& host, int port);
  std::string Host() const;  // numeric, IPv6 without brackets
  int Port() const;
};

struct Datagram {
  std::string bytes;
  std::string sourceHost;  // numeric, as the kernel saw it
  int sourcePort = 0;
};

class SipSocket {
 public:
  explicit SipSocket(int descriptor) : descriptor_(descriptor) {}
  SipSocket(const SipSocket&) = delete;
  SipSocket& operator=(const SipSocket&) = delete;

  // The UDP socket of this process bound to `port`: liblinphone tells the
  // port it bound, not the socket (and belle-sip binds it with bctoolbox's
  // standard socket calls, which it puts back in place first). Null when
  // there is none.
  static std::unique_ptr<SipSocket> BoundTo(int port);

  int Descriptor() const { return descriptor_; }
  int LocalPort() const;

  // Asks the kernel for a receive queue of `bytes`, beyond the system's
  // limit when the process may; returns what the kernel gives.
  int GrowReceiveQueue(int bytes) const;
  // The receive queue's size, as the kernel counts it (twice what was asked).
  int ReceiveQueueBytes() const;

  // The datagram at the head of the queue, left there; none when the queue
  // is empty.
  std::optional<Datagram> PeekHead() const;
  // Takes the datagram at the head of the queue and drops it.
  void DropHead() const;

  bool SendTo(std::string_view bytes, const Endpoint& to) const;

  // The local address this socket uses towards `to` (what a Via names).
  std::string LocalHostTowards(const Endpoint& to) const;

 private:
  int descriptor_;
  mutable std::vector<char> buffer_ = std::vector<char>(65536);
};

}  // namespace sip
