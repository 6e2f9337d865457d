// Fuzzes the dispatcher's real entry: the engine's report of an incoming
// MESSAGE, heard only when the sender check passes over the addresses of
// its top Via and over the datagram's source. Each input is one report: the
// From URI as the engine gives it, a line break, the top Via as the engine
// left it (read by belle-sip), a line break, and the body. The source is the
// server's SIP port (127.0.0.1:5060), or for every third input another port
// of its address. A report the check passes must come from the server alone.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/reply_dispatcher.h"
#include "session/reply_fields.h"
#include "session/reply_sender.h"
#include "session/server_address.h"
#include "session/session_state.h"
#include "sip/sip_message.h"
#include "tests/fuzz/fuzz_checks.h"
#include "tests/fuzz/fuzz_harness.h"

namespace {

std::string_view Line(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  return line;
}

// The server, told apart without the check's own code: 127.0.0.1, and when
// the login named it "localhost", that name and ::1 as well.
bool IsTheServers(std::string_view host, bool named) {
  const std::optional<std::string> trimmed = TrimmedHost(host);
  if (!trimmed) return false;
  std::string text = *trimmed;
  if (IsAddress(text, AF_INET, "127.0.0.1")) return true;
  if (!named) return false;
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return text == "localhost" || IsAddress(text, AF_INET6, "::1");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  belle_sip_set_log_level(BELLE_SIP_LOG_FATAL);  // every Via it cannot read is an error line
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzHarness& harness = FuzzHarness::Instance();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  sip::PagerInfo message;
  message.from = std::string(Line(input));
  message.viaAddresses = sip::ViaAddresses(Line(input));
  message.body = std::string(input);
  message.sourceHost = "127.0.0.1";
  message.sourcePort = size % 3 == 0 ? 5061 : 5060;

  // The server as the login named it: by its address, or by a name that
  // resolved to its addresses.
  const bool named = size % 2 == 1;
  g_session = SessionState{};
  g_session.serverHost = named ? "localhost" : "127.0.0.1";
  g_session.serverPort = "5060";
  if (named) {
    g_session.resolvedHost = "localhost";
    g_session.resolvedAddresses = {"127.0.0.1", "::1"};
  }
  g_session.channelFlag = size % 4 < 2 ? "00" : "01";

  if (IsFromControlUser(message.from, g_session.serverHost, ServerAddresses(g_session), message.viaAddresses)) {
    Require(!message.viaAddresses.empty() && message.from.find("tovrelbox@") != std::string::npos);
    for (const std::string& address : message.viaAddresses) Require(IsTheServers(address, named));
  }
  if (IsServiceReply(message, g_session)) Require(message.sourcePort == 5060);
  on_pager(message);
  harness.Settle();
  return 0;
}
