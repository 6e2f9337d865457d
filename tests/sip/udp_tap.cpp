/*
 * Collects where UDP datagrams for one local port came from, by reading a raw IPv4 UDP socket
 * opened in the constructor. Sources drains every datagram queued since the last call, reads the
 * IP header and then the UDP header, keeps those whose destination port matches, and returns each
 * source as "address:port". If the socket could not be opened, Sources returns an empty list.
 */
#include "tests/sip/udp_tap.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace siptest {

UdpTap::UdpTap(int port)
    : socket_(socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP)), port_(port) {}

UdpTap::~UdpTap() {
  if (socket_ >= 0) close(socket_);
}

std::vector<std::string> UdpTap::Sources() {
  std::vector<std::string> sources;
  if (socket_ < 0) return sources;
  std::vector<unsigned char> packet(65536);
  while (true) {
    const ssize_t length = recv(socket_, packet.data(), packet.size(), 0);
    // The socket is non-blocking, so recv fails once the queue is empty, and that ends the drain.
    if (length < 0) break;
    // A raw IPv4 socket hands the IP header first, then the UDP header.
    if (static_cast<size_t>(length) < sizeof(iphdr)) continue;
    iphdr ip{};
    std::memcpy(&ip, packet.data(), sizeof ip);
    // ihl counts 32-bit words, so ihl 5 means a 20-byte header; IP options make it longer and move
    // the UDP header.
    const size_t headerLength = ip.ihl * 4u;
    if (static_cast<size_t>(length) < headerLength + sizeof(udphdr)) continue;
    udphdr udp{};
    std::memcpy(&udp, packet.data() + headerLength, sizeof udp);
    if (ntohs(udp.dest) != port_) continue;
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &ip.saddr, address, sizeof address);
    sources.push_back(std::string(address) + ":" + std::to_string(ntohs(udp.source)));
  }
  return sources;
}

}  // namespace siptest
