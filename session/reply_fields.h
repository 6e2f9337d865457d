// Splitting the service's comma-separated answers, and the check that a
// reply comes from the service's control user.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// The host without the brackets an IPv6 address is written in: "[::1]" and
// "::1" name the same host.
std::string_view Unbracket(std::string_view host);

// The body without the CR and LF characters at its end: user agents commonly
// end a text body with a line end, which is no part of its last field. Every
// other byte stays as received.
std::string_view WithoutTrailingLineEnds(std::string_view body);

// The non-empty runs between commas, in order, at most `maxFields` of them:
// empty fields vanish, so the values after one move up.
std::vector<std::string> SplitFields(std::string_view body, std::size_t maxFields);

// The HTTP login answer: fields counted from 0, at most 20 kept.
inline constexpr std::size_t kLoginReplyMaxFields = 20;
std::vector<std::string> SplitLoginReply(std::string_view body);

// A reply over the command channel: element 1 is the keyword, 2 the first
// value, and so on; element 0 and every element the body does not reach read
// empty. At most 399 fields are kept.
class ReplyFields {
 public:
  static constexpr std::size_t kMaxFields = 399;

  explicit ReplyFields(std::string_view body);

  const std::string& operator[](std::size_t n) const;
  const std::string& Keyword() const { return (*this)[1]; }
  // Number of fields present (the keyword included).
  std::size_t Count() const { return fields_.size(); }

  // The leading decimal integer of element n (as atoi does), 0 when none.
  int IntField(std::size_t n) const;
  // The leading decimal number of element n (as atof does), 0 when none.
  double NumberField(std::size_t n) const;

 private:
  std::vector<std::string> fields_;  // fields_[0] is element 1
};

// The control user that every accepted reply comes from.
inline constexpr std::string_view kControlUser = "tovrelbox";

// True only for a message from the control user at the server: its From
// value (a bare URI, or a name-addr with the URI in angle brackets) is a
// "sip:" URI whose user part is exactly the control user and whose host is
// the server's (ports are not compared), and every one of its source
// addresses (the addresses of its top Via as the engine received it, which
// hold the datagram's real source) is the server's. The server's host is
// `serverHost` as the login named it or one of `serverAddresses`, the
// addresses it resolved to; host names compare without case, addresses by
// value. No source address means an unknown source, which is refused; an
// empty server host accepts nothing.
bool IsFromControlUser(std::string_view fromUri, std::string_view serverHost,
                       const std::vector<std::string>& serverAddresses,
                       const std::vector<std::string>& sourceAddresses);

// True only for a datagram that came from the server's SIP transport: its
// source address (as the kernel saw it) is one of the server's, as above,
// and its source port is the server's SIP port, the one the program
// registers to. No source known (an empty host or no port) is refused.
bool CameFromServerPort(std::string_view sourceHost, int sourcePort, std::string_view serverHost,
                        const std::vector<std::string>& serverAddresses, int serverPort);

// The number that leads `text`, as the C library's ato* read it (blanks and a
// plus sign may come first, reading stops where the number does) but
// independent of the locale; 0 when none.
template <typename Number>
Number LeadingNumber(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  text = first == std::string_view::npos ? std::string_view{} : text.substr(first);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  Number value{};
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() ? value : Number{};
}
