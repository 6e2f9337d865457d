// Every UDP datagram that reaches a port of this host, seen on the way in
// through a raw socket (root, or CAP_NET_RAW): where each came from,
// whichever socket of whichever process sent it.
#pragma once

#include <string>
#include <vector>

namespace siptest {

class UdpTap {
 public:
  explicit UdpTap(int port);
  ~UdpTap();
  UdpTap(const UdpTap&) = delete;
  UdpTap& operator=(const UdpTap&) = delete;

  bool open() const { return socket_ >= 0; }
  // "address:port" of each datagram for the port seen since the last call,
  // in the order they came.
  std::vector<std::string> Sources();

 private:
  int socket_ = -1;
  int port_;
};

}  // namespace siptest
