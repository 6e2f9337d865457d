#include "sip/sip_text.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace sip {

std::string RemoteInfoText(std::string_view displayName, std::string_view uri) {
  std::string text;
  if (!displayName.empty()) {
    text += '"';
    text += displayName;
    text += "\" ";
  }
  text += '<';
  text += uri;
  text += '>';
  return text;
}

std::string SipUriText(std::string_view user, std::string_view host, int port) {
  std::string text = "sip:";
  if (!user.empty()) {
    text += user;
    text += '@';
  }
  text += host;
  if (port > 0) text += ':' + std::to_string(port);
  return text;
}

unsigned LevelFromDbm0(float dbm0) {
  if (!(dbm0 > -120.0f)) return 0;  // also catches NaN
  if (dbm0 >= 0.0f) return 255;
  const double amplitude = std::pow(10.0, dbm0 / 20.0);
  const double compressed = std::log1p(255.0 * amplitude) / std::log(256.0);
  return static_cast<unsigned>(std::lround(255.0 * compressed));
}

namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string_view Unbracketed(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && StartsWithNoCase(a, b); }

// The host of "host[:port]" or "[v6][:port]".
std::string_view SentByHost(std::string_view sentBy) {
  if (!sentBy.empty() && sentBy.front() == '[') return sentBy.substr(0, sentBy.find(']') + 1);
  return sentBy.substr(0, sentBy.find(':'));
}

}  // namespace

std::vector<std::string> ViaAddresses(std::string_view via) {
  via = via.substr(0, via.find(','));  // the top Via only
  if (!StartsWithNoCase(via, "SIP/2.0/")) return {};
  const size_t space = via.find_first_of(kBlanks);
  if (space == std::string_view::npos) return {};
  const std::string_view rest = TrimBlanks(via.substr(space));
  const size_t semicolon = rest.find(';');
  std::vector<std::string> addresses;
  addresses.emplace_back(Unbracketed(TrimBlanks(SentByHost(TrimBlanks(rest.substr(0, semicolon))))));
  std::string_view params = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
  while (!params.empty()) {
    const size_t next = params.find(';');
    const std::string_view param = TrimBlanks(params.substr(0, next));
    params = next == std::string_view::npos ? std::string_view() : params.substr(next + 1);
    const size_t equals = param.find('=');
    const std::string_view name = TrimBlanks(param.substr(0, equals));
    if (!EqualsNoCase(name, "received") && !EqualsNoCase(name, "maddr")) continue;
    // A name without a value names no address: it stays as an empty one.
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : param.substr(equals + 1);
    addresses.emplace_back(Unbracketed(TrimBlanks(value)));
  }
  return addresses;
}

std::string_view SipHeaderValue(std::string_view message, std::string_view name, std::string_view compact) {
  size_t at = message.find('\n');  // past the start line
  while (at != std::string_view::npos && at + 1 < message.size()) {
    const size_t start = at + 1;
    const size_t end = message.find('\n', start);
    std::string_view line = message.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) return {};  // the end of the head
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      const std::string_view field = TrimBlanks(line.substr(0, colon));
      if (EqualsNoCase(field, name) || (!compact.empty() && EqualsNoCase(field, compact))) {
        return TrimBlanks(line.substr(colon + 1));
      }
    }
    at = end;
  }
  return {};
}

bool IsSipResponse(std::string_view message) { return StartsWithNoCase(message, "SIP/2.0 "); }

std::string_view TopViaBranch(std::string_view message) {
  std::string_view via = SipHeaderValue(message, "Via", "v");
  via = via.substr(0, via.find(','));
  for (size_t semicolon = via.find(';'); semicolon != std::string_view::npos;
       semicolon = via.find(';', semicolon + 1)) {
    const std::string_view param = TrimBlanks(via.substr(semicolon + 1, via.find(';', semicolon + 1) - semicolon - 1));
    const size_t equals = param.find('=');
    if (equals != std::string_view::npos && EqualsNoCase(TrimBlanks(param.substr(0, equals)), "branch")) {
      return TrimBlanks(param.substr(equals + 1));
    }
  }
  return {};
}

bool ParseCodecId(std::string_view codecId, std::string* name, int* clockRate) {
  const size_t slash = codecId.find('/');
  if (slash == 0 || slash == std::string_view::npos) return false;
  const std::string_view rateText = codecId.substr(slash + 1);
  const std::string_view rateDigits = rateText.substr(0, rateText.find('/'));  // "opus/48000/2"
  int rate = 0;
  const auto [end, error] = std::from_chars(rateDigits.data(), rateDigits.data() + rateDigits.size(), rate);
  if (error != std::errc() || end != rateDigits.data() + rateDigits.size() || rate <= 0) return false;
  *name = std::string(codecId.substr(0, slash));
  *clockRate = rate;
  return true;
}

}  // namespace sip
