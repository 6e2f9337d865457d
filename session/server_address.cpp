#include "session/server_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "session/reply_fields.h"

namespace {

// A name longer than DNS allows is never resolved.
constexpr std::size_t kMaxHostName = 253;

// How often a worker waiting for a lookup looks at its flag.
constexpr std::chrono::milliseconds kAbortPoll(20);

std::string AddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  const void* bytes = address->sa_family == AF_INET
                          ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr)
                          : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
  return inet_ntop(address->sa_family, bytes, text, sizeof(text)) ? std::string(text) : std::string();
}

// What the system's resolver gives for `name`, each address once; nothing
// when it does not resolve. AI_NUMERICHOST in `flags` takes addresses only,
// without asking any name server.
std::optional<std::vector<std::string>> GetAddresses(const std::string& name, int flags) {
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = flags;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return std::nullopt;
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

std::vector<std::string> SystemLookup(const std::string& name) {
  return GetAddresses(name, 0).value_or(std::vector<std::string>{});
}

// One lookup's answer, shared by the thread that looks and the one that waits.
struct PendingLookup {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  std::vector<std::string> addresses;
};

std::vector<std::string> LookUpUnlessAborted(const std::string& name, const std::atomic<bool>& abort) {
  auto pending = std::make_shared<PendingLookup>();
  std::thread([pending, name] {
    std::vector<std::string> addresses = SystemLookup(name);
    const std::lock_guard lock(pending->mutex);
    pending->addresses = std::move(addresses);
    pending->done = true;
    pending->answered.notify_all();
  }).detach();
  std::unique_lock lock(pending->mutex);
  while (!pending->done) {
    if (abort) return {};
    pending->answered.wait_for(lock, kAbortPoll);
  }
  return std::move(pending->addresses);
}

}  // namespace

std::vector<std::string> ResolveHostAddresses(std::string_view host, const std::atomic<bool>* abort) {
  host = Unbracket(host);
  if (host.empty() || host.size() > kMaxHostName || host.find('\0') != std::string_view::npos) return {};
  const std::string name(host);
  // An address is itself, written as the resolver writes it: no name server,
  // no wait.
  if (std::optional<std::vector<std::string>> address = GetAddresses(name, AI_NUMERICHOST)) return *address;
  if (abort == nullptr) return SystemLookup(name);
  if (*abort) return {};
  return LookUpUnlessAborted(name, *abort);
}

const std::vector<std::string>& ServerAddresses(const SessionState& session) {
  static const std::vector<std::string> kNone;
  return session.resolvedHost == session.serverHost ? session.resolvedAddresses : kNone;
}
