// Fuzzes the reading of a top Via (the addresses the sender check trusts),
// as belle-sip reads it, and the check over them. Each input is a Via
// header value as a peer writes it. Every address read must be text of the
// input, and the check must hear the server only when every one of them is
// the server's. belle-sip keeps a quoted value whole, separators and quotes
// included (received="10.0.;p127;maddr=..."): such an address is nobody's.
#include <arpa/inet.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "session/reply_fields.h"
#include "sip/sip_message.h"
#include "tests/fuzz/fuzz_checks.h"

namespace {

constexpr const char* kServer = "10.0.0.5";

// The server by value, told apart without the check's own code.
bool IsTheServers(std::string_view host) {
  const std::optional<std::string> text = TrimmedHost(host);
  return text && IsAddress(*text, AF_INET, kServer);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  belle_sip_set_log_level(BELLE_SIP_LOG_FATAL);  // every input it cannot read is an error line
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view via(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> addresses = sip::ViaAddresses(via);

  for (const std::string& address : addresses) Require(via.find(address) != std::string_view::npos);

  const bool heard = IsFromControlUser("sip:tovrelbox@10.0.0.5", kServer, {}, addresses);
  const bool allTheServers = !addresses.empty() && std::all_of(addresses.begin(), addresses.end(),
                                                               [](const std::string& a) { return IsTheServers(a); });
  Require(heard == allTheServers);
  return 0;
}
