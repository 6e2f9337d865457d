/*
 * Turns a reply body into fields and decides whether a message comes from the service's control
 * user at the server. SplitFields walks the body comma by comma, and ReplyFields and
 * SplitLoginReply keep its fields with different caps and numbering. The sender check takes the
 * From value through UriOf and HostOf down to a host. SameHost then trims and unbrackets each side
 * and compares by name or by address bytes, against the server's name and its resolved addresses.
 * Every source address of the message must pass the same comparison.
 */
#include "session/reply_fields.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <system_error>

namespace {

// operator[] returns this by reference for any element the body does not reach, so it has to
// outlive every ReplyFields.
const std::string kEmpty;

// An all-blank text gives an empty view; for example " a \r\n" gives "a".
std::string_view Trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII letters fold, so bytes of code page 936 or UTF-8 text compare exactly.
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The bytes of an IPv4 or IPv6 address in text, empty when it is none.
std::string AddressBytes(std::string_view text) {
  // A NUL would cut the C string that inet_pton reads, so such text never counts as an address.
  if (text.find('\0') != std::string_view::npos) return {};
  const std::string host(text);
  unsigned char bytes[sizeof(in6_addr)] = {};
  // IPv4 yields 4 bytes and IPv6 yields 16, so an IPv4 address and an IPv6 one never compare equal
  // here.
  if (inet_pton(AF_INET, host.c_str(), bytes) == 1) return std::string(reinterpret_cast<char*>(bytes), sizeof(in_addr));
  if (inet_pton(AF_INET6, host.c_str(), bytes) == 1)
    return std::string(reinterpret_cast<char*>(bytes), sizeof(in6_addr));
  return {};
}

// Names compare without case, addresses by value ("::1" is "0:0::1").
bool SameHost(std::string_view a, std::string_view b) {
  a = Unbracket(Trim(a));
  b = Unbracket(Trim(b));
  // An empty host matches nothing, not even another empty host.
  if (a.empty() || b.empty()) return false;
  if (EqualNoCase(a, b)) return true;
  // When a is no address its bytes are empty, and the hosts differ whatever b is.
  const std::string bytes = AddressBytes(a);
  return !bytes.empty() && bytes == AddressBytes(b);
}

bool IsServerHost(std::string_view host, std::string_view serverHost, const std::vector<std::string>& serverAddresses) {
  if (SameHost(host, serverHost)) return true;
  return std::any_of(serverAddresses.begin(), serverAddresses.end(),
                     [host](const std::string& address) { return SameHost(host, address); });
}

// The URI of a From value: inside the angle brackets of a name-addr, else the
// bare URI up to its header parameters.
std::string_view UriOf(std::string_view from) {
  from = Trim(from);
  const std::size_t open = from.find('<');
  if (open != std::string_view::npos) {
    const std::size_t close = from.find('>', open + 1);
    // An opening angle bracket without a closing one yields an empty URI, which then fails the
    // scheme test.
    if (close == std::string_view::npos) return {};
    return Trim(from.substr(open + 1, close - open - 1));
  }
  // In the bare form, header parameters start at the first semicolon: "sip:u@h;tag=1" gives
  // "sip:u@h".
  return from.substr(0, from.find(';'));
}

// The host of "host[:port][;params][?headers]", brackets of IPv6 kept.
std::string_view HostOf(std::string_view hostPort) {
  if (!hostPort.empty() && hostPort.front() == '[') {
    const std::size_t close = hostPort.find(']');
    // An unclosed IPv6 bracket gives no host; "[::1]:5060" gives "[::1]", which SameHost
    // unbrackets.
    return close == std::string_view::npos ? std::string_view{} : hostPort.substr(0, close + 1);
  }
  // "h:5060;transport=udp" gives "h": the port is dropped here, which is why ports are never
  // compared.
  return hostPort.substr(0, hostPort.find_first_of(":;?"));
}

}  // namespace

std::string_view Unbracket(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return host.substr(1, host.size() - 2);
  }
  return host;
}

std::string_view WithoutTrailingLineEnds(std::string_view body) {
  const std::size_t last = body.find_last_not_of("\r\n");
  return last == std::string_view::npos ? std::string_view{} : body.substr(0, last + 1);
}

std::vector<std::string> SplitFields(std::string_view body, std::size_t maxFields) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  // Whatever lies beyond maxFields is ignored; "a,,b," gives {"a","b"}, since the empty run is
  // skipped and a trailing comma adds nothing.
  while (at < body.size() && fields.size() < maxFields) {
    const std::size_t comma = body.find(',', at);
    const std::size_t end = comma == std::string_view::npos ? body.size() : comma;
    if (end > at) fields.emplace_back(body.substr(at, end - at));
    // When no comma remains, this puts the position past the body's end, which ends the loop.
    at = end + 1;
  }
  return fields;
}

std::vector<std::string> SplitLoginReply(std::string_view body) { return SplitFields(body, kLoginReplyMaxFields); }

ReplyFields::ReplyFields(std::string_view body) : fields_(SplitFields(body, kMaxFields)) {}

const std::string& ReplyFields::operator[](std::size_t n) const {
  // Element n is fields_[n - 1]; for example "OK,5" gives Keyword "OK" and element 2 "5".
  return n >= 1 && n <= fields_.size() ? fields_[n - 1] : kEmpty;
}

// An unparsable field, or a value out of range for int, reads 0.
int ReplyFields::IntField(std::size_t n) const { return LeadingNumber<int>((*this)[n]); }

double ReplyFields::NumberField(std::size_t n) const { return LeadingNumber<double>((*this)[n]); }

bool IsFromControlUser(std::string_view fromUri, std::string_view serverHost,
                       const std::vector<std::string>& serverAddresses,
                       const std::vector<std::string>& sourceAddresses) {
  // A blank server host refuses every sender before anything is parsed.
  if (Trim(serverHost).empty()) return false;
  const std::string_view uri = UriOf(fromUri);
  constexpr std::string_view kScheme = "sip:";
  // The scheme compares without case, and a URI that is only "sip:" is refused.
  if (uri.size() <= kScheme.size() || !EqualNoCase(uri.substr(0, kScheme.size()), kScheme)) {
    return false;
  }
  const std::string_view rest = uri.substr(kScheme.size());
  const std::size_t at = rest.find('@');
  // The user part, up to the first '@', must equal kControlUser exactly, case included.
  if (at == std::string_view::npos || rest.substr(0, at) != kControlUser) return false;
  if (!IsServerHost(HostOf(rest.substr(at + 1)), serverHost, serverAddresses)) return false;
  // Any address the sender could not make the server's is its own.
  return !sourceAddresses.empty() &&
         std::all_of(sourceAddresses.begin(), sourceAddresses.end(),
                     [&](const std::string& source) { return IsServerHost(source, serverHost, serverAddresses); });
}

bool CameFromServerPort(std::string_view sourceHost, int sourcePort, std::string_view serverHost,
                        const std::vector<std::string>& serverAddresses, int serverPort) {
  // A port of 0 or less never matches, even when serverPort is also 0; LeadingNumber gives 0 for
  // an unreadable port text.
  return sourcePort > 0 && sourcePort == serverPort && IsServerHost(sourceHost, serverHost, serverAddresses);
}
