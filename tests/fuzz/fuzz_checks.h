// What the fuzz targets check their findings with: a failed check ends the
// run where the fuzzer sees it, and the program's text is UTF-8.
#pragma once

#include <arpa/inet.h>

#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

inline void Require(bool condition) {
  if (!condition) std::abort();
}

inline bool IsUtf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    if (length == 0 || at + length > text.size()) return false;
    for (std::size_t i = 1; i < length; ++i) {
      if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
    }
    at += length;
  }
  return true;
}

// A host as the checks compare it, worked out without the program's code:
// blanks around it and an IPv6 address's brackets gone; none when it holds
// a NUL (no address does).
inline std::optional<std::string> TrimmedHost(std::string_view host) {
  const std::size_t first = host.find_first_not_of(" \t\r\n");
  host = first == std::string_view::npos ? std::string_view{}
                                         : host.substr(first, host.find_last_not_of(" \t\r\n") - first + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(host);
}

// True when `text` is `address` of that family, compared by value.
inline bool IsAddress(const std::string& text, int family, const char* address) {
  unsigned char bytes[16] = {};
  unsigned char wanted[16] = {};
  return inet_pton(family, text.c_str(), bytes) == 1 && inet_pton(family, address, wanted) == 1 &&
         std::string_view(reinterpret_cast<char*>(bytes), 16) == std::string_view(reinterpret_cast<char*>(wanted), 16);
}
