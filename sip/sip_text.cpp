#include "sip/sip_text.h"

#include <algorithm>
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

std::string ViaSourceHost(std::string_view via) {
  constexpr std::string_view kBlank = " \t";
  via = via.substr(0, via.find(','));  // the top Via only
  if (via.substr(0, 8) != "SIP/2.0/") return {};
  const size_t space = via.find_first_of(kBlank);
  const size_t start = space == std::string_view::npos ? space : via.find_first_not_of(kBlank, space);
  if (start == std::string_view::npos) return {};
  const std::string_view rest = via.substr(start);
  const size_t semicolon = rest.find(';');
  std::string_view params = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
  while (!params.empty()) {
    const size_t next = params.find(';');
    std::string_view param = params.substr(0, next);
    param.remove_prefix(std::min(param.find_first_not_of(kBlank), param.size()));
    if (param.substr(0, 9) == "received=" && param.size() > 9) return std::string(param.substr(9));
    params = next == std::string_view::npos ? std::string_view() : params.substr(next + 1);
  }
  std::string_view host = rest.substr(0, semicolon);
  host = host.substr(0, host.find_last_not_of(kBlank) + 1);
  if (!host.empty() && host.front() == '[') return std::string(host.substr(1, host.find(']') - 1));  // IPv6
  return std::string(host.substr(0, host.find(':')));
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
