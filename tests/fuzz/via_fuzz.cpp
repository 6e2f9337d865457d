// Fuzzes the reading of a top Via (the addresses the sender check trusts)
// and the check over them. Each input is a Via header value as the engine
// hands it. Every address read must lie inside the top Via, hold no
// separator, and the check must hear the server only when every one of
// them is the server's.
#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "session/reply_fields.h"
#include "sip/sip_text.h"

namespace {

constexpr const char* kServer = "10.0.0.5";

// The server by value, told apart without the check's own code.
bool IsTheServers(std::string_view host) {
  const std::size_t first = host.find_first_not_of(" \t\r\n");
  host = first == std::string_view::npos ? std::string_view{} : host.substr(first, host.find_last_not_of(" \t\r\n") - first + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.find('\0') != std::string_view::npos) return false;
  const std::string text(host);
  in_addr address = {};
  in_addr server = {};
  return inet_pton(AF_INET, text.c_str(), &address) == 1 && inet_pton(AF_INET, kServer, &server) == 1 &&
         address.s_addr == server.s_addr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view via(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> addresses = sip::ViaAddresses(via);

  const std::string_view top = via.substr(0, via.find(','));
  if (!addresses.empty() && (top.size() < 8 || strncasecmp(top.data(), "SIP/2.0/", 8) != 0)) std::abort();
  for (const std::string& address : addresses) {
    if (top.find(address) == std::string_view::npos) std::abort();
    if (address.find_first_of(";,") != std::string::npos) std::abort();
  }

  const bool heard = IsFromControlUser("sip:tovrelbox@10.0.0.5", kServer, {}, addresses);
  const bool allTheServers =
      !addresses.empty() && std::all_of(addresses.begin(), addresses.end(), [](const std::string& a) { return IsTheServers(a); });
  if (heard != allTheServers) std::abort();
  return 0;
}
