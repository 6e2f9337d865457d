/*
 * Checks the server host, port and credentials of a login answer before they make a SIP account.
 * IsServerHost checks dot-separated labels and sends all-digit names through inet_pton.
 * IsServerPort bounds the port number. IsUsableSipAccount adds the code page 936 lengths of user
 * and password, and of the identity and registrar texts built from them.
 */
#include "session/sip_account_fields.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "session/text_conversion.h"

namespace {

constexpr std::size_t kMaxHostLength = 253;
constexpr std::size_t kMaxLabelLength = 63;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The cast to unsigned char keeps bytes above 127 valid arguments for std::isalnum.
bool IsLetterOrDigit(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

bool IsLabel(std::string_view label) {
  if (label.empty() || label.size() > kMaxLabelLength) return false;
  if (label.front() == '-' || label.back() == '-') return false;
  return std::all_of(label.begin(), label.end(), [](char c) { return IsLetterOrDigit(c) || c == '-'; });
}

}  // namespace

bool IsServerHost(std::string_view host) {
  if (host.empty() || host.size() > kMaxHostLength) return false;
  bool numeric = true;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = host.find('.', start);
    const std::string_view label =
        host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (!IsLabel(label)) return false;
    numeric = numeric && std::all_of(label.begin(), label.end(), IsDigit);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (!numeric) return true;
  // All digits: only a real IPv4 address, never a number the resolver
  // would read some other way.
  in_addr address{};
  return inet_pton(AF_INET, std::string(host).c_str(), &address) == 1;
}

bool IsServerPort(std::string_view port) {
  // Five digits at most keeps std::stoi from overflowing; "70000" passes this test and fails the
  // range check.
  if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), IsDigit)) {
    return false;
  }
  const int value = std::stoi(std::string(port));
  return value >= 1 && value <= 65535;
}

bool IsUsableSipAccount(const std::string& host, const std::string& port, const std::string& user,
                        const std::string& password) {
  if (!IsServerHost(host) || !IsServerPort(port)) return false;
  const std::size_t userLength = Cp936Length(user);
  if (userLength == 0 || userLength > kMaxSipUserLength) return false;
  // An empty password is allowed; only the user name must be non-empty.
  if (Cp936Length(password) > kMaxSipPasswordLength) return false;
  // The host and port are ASCII by now.
  const std::size_t address = host.size() + 1 + port.size();
  // For user "100", host "h.com" and port "5060", the address is 10 bytes, the identity 7+3+10 =
  // 20 and the registrar 4+10 = 14, both within 80.
  const std::size_t identity = std::string_view("<sip:@>").size() + userLength + address;
  const std::size_t registrar = std::string_view("sip:").size() + address;
  return identity <= kMaxAccountUriLength && registrar <= kMaxAccountUriLength;
}
