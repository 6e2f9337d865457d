/*
 * Wraps a UDP socket the process already holds, found by its bound port. Endpoint turns numeric
 * host text and a port into a sockaddr. PeekHead copies the next datagram while leaving it queued,
 * DropHead then discards it, SendTo sends without blocking, and LocalHostTowards reports which
 * local address traffic to a peer would leave from.
 */
#include "sip/sip_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <QDir>

#include <cstring>

namespace sip {
namespace {

int PortOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return -1;
}

std::string HostOf(const sockaddr_storage& address, socklen_t size) {
  // The buffer starts zeroed, so the host text is always NUL-terminated.
  char host[NI_MAXHOST] = {};
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), size, host, sizeof host, nullptr, 0, NI_NUMERICHOST) !=
      0) {
    return {};
  }
  std::string text = host;
  // An IPv4 peer of a dual-stack socket is the IPv4 address.
  if (text.rfind("::ffff:", 0) == 0 && text.find('.') != std::string::npos) text.erase(0, 7);
  return text;
}

}  // namespace

std::optional<Endpoint> Endpoint::Numeric(const std::string& host, int port) {
  Endpoint endpoint;
  const std::string bare =
      host.size() >= 2 && host.front() == '[' && host.back() == ']' ? host.substr(1, host.size() - 2) : host;
  // Both views alias the same storage. IPv4 is tried first, and only one of the two is ever
  // filled.
  auto& v4 = reinterpret_cast<sockaddr_in&>(endpoint.address);
  auto& v6 = reinterpret_cast<sockaddr_in6&>(endpoint.address);
  // A port outside 1 to 65535 is rejected before any parsing.
  if (port <= 0 || port > 65535) return std::nullopt;
  if (inet_pton(AF_INET, bare.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<uint16_t>(port));
    endpoint.size = sizeof v4;
    return endpoint;
  }
  if (inet_pton(AF_INET6, bare.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<uint16_t>(port));
    endpoint.size = sizeof v6;
    return endpoint;
  }
  return std::nullopt;
}

std::string Endpoint::Host() const { return HostOf(address, size); }

int Endpoint::Port() const { return PortOf(address); }

std::unique_ptr<SipSocket> SipSocket::BoundTo(int port) {
  const QDir fds(QStringLiteral("/proc/self/fd"));
  // Every open descriptor is checked, and the first datagram socket bound to `port`, IPv4 or IPv6,
  // is returned. Null means the process holds no such socket.
  for (const QString& name : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
    bool number = false;
    const int fd = name.toInt(&number);
    if (!number) continue;
    int type = 0;
    socklen_t typeSize = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeSize) != 0 || type != SOCK_DGRAM) continue;
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) continue;
    if (PortOf(address) == port) return std::make_unique<SipSocket>(fd);
  }
  return nullptr;
}

int SipSocket::LocalPort() const {
  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  return getsockname(descriptor_, reinterpret_cast<sockaddr*>(&bound), &size) == 0 ? PortOf(bound) : -1;
}

int SipSocket::GrowReceiveQueue(int bytes) const {
  // Beyond net.core.rmem_max only with the right to; else up to it.
  if (setsockopt(descriptor_, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0) {
    setsockopt(descriptor_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  }
  return ReceiveQueueBytes();
}

int SipSocket::ReceiveQueueBytes() const {
  int bytes = 0;
  socklen_t size = sizeof bytes;
  return getsockopt(descriptor_, SOL_SOCKET, SO_RCVBUF, &bytes, &size) == 0 ? bytes : 0;
}

std::optional<Datagram> SipSocket::PeekHead() const {
  sockaddr_storage source{};
  socklen_t size = sizeof source;
  // MSG_PEEK leaves the datagram queued, so repeated peeks return the same one until DropHead. A
  // datagram longer than buffer_ is copied only up to the buffer's size.
  const ssize_t length = recvfrom(descriptor_, buffer_.data(), buffer_.size(), MSG_PEEK | MSG_DONTWAIT,
                                  reinterpret_cast<sockaddr*>(&source), &size);
  // With MSG_DONTWAIT, an empty queue gives no datagram instead of blocking.
  if (length < 0) return std::nullopt;
  Datagram datagram;
  datagram.bytes.assign(buffer_.data(), static_cast<size_t>(length));
  datagram.sourceHost = HostOf(source, size);
  datagram.sourcePort = PortOf(source);
  return datagram;
}

void SipSocket::DropHead() const {
  char byte = 0;
  // On a datagram socket, receiving even one byte discards the whole queued datagram.
  static_cast<void>(recv(descriptor_, &byte, sizeof byte, MSG_DONTWAIT));
}

bool SipSocket::SendTo(std::string_view bytes, const Endpoint& to) const {
  const ssize_t sent = sendto(descriptor_, bytes.data(), bytes.size(), MSG_DONTWAIT,
                              reinterpret_cast<const sockaddr*>(&to.address), to.size);
  // A partial send, or a full send queue under MSG_DONTWAIT, returns false.
  return sent == static_cast<ssize_t>(bytes.size());
}

std::string SipSocket::LocalHostTowards(const Endpoint& to) const {
  sockaddr_storage bound{};
  socklen_t boundSize = sizeof bound;
  if (getsockname(descriptor_, reinterpret_cast<sockaddr*>(&bound), &boundSize) != 0) return {};
  const std::string boundHost = HostOf(bound, boundSize);
  // A socket bound to one specific address always sends from it.
  if (boundHost != "0.0.0.0" && boundHost != "::") return boundHost;
  // Bound to every address: the one the routing table picks for `to`. A
  // connected probe sends nothing.
  const int probe = socket(to.address.ss_family, SOCK_DGRAM, 0);
  if (probe < 0) return {};
  std::string host;
  // Connecting a UDP socket only sets its peer and makes the kernel choose a source address.
  if (connect(probe, reinterpret_cast<const sockaddr*>(&to.address), to.size) == 0) {
    sockaddr_storage local{};
    socklen_t localSize = sizeof local;
    if (getsockname(probe, reinterpret_cast<sockaddr*>(&local), &localSize) == 0) host = HostOf(local, localSize);
  }
  close(probe);
  return host;
}

}  // namespace sip
