#include "session/server_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

#include "session/reply_fields.h"

namespace {

// A name longer than DNS allows is never resolved.
constexpr std::size_t kMaxHostName = 253;

std::string AddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  const void* bytes = address->sa_family == AF_INET
                          ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr)
                          : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
  return inet_ntop(address->sa_family, bytes, text, sizeof(text)) ? std::string(text) : std::string();
}

}  // namespace

std::vector<std::string> ResolveHostAddresses(std::string_view host) {
  host = Unbracket(host);
  if (host.empty() || host.size() > kMaxHostName || host.find('\0') != std::string_view::npos) return {};
  const std::string name(host);
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return {};
  const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, &freeaddrinfo);
  std::vector<std::string> addresses;
  for (const addrinfo* entry = list.get(); entry; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
    std::string text = AddressText(entry->ai_addr);
    if (!text.empty() && std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
      addresses.push_back(std::move(text));
    }
  }
  return addresses;
}

const std::vector<std::string>& ServerAddresses(const SessionState& session) {
  static const std::vector<std::string> kNone;
  return session.resolvedHost == session.serverHost ? session.resolvedAddresses : kNone;
}
