/*
 * Converts engine values into the text forms the program expects. It builds a quoted display name
 * with an angle-bracketed URI, a sip: URI with an optional user and port, a 0..255 meter level
 * from dBm0, and a codec id split into name and clock rate. Each function stands alone and keeps
 * no state.
 */
#include "sip/sip_text.h"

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

// Worked example: -20 dBm0 gives amplitude 0.1, and log1p(25.5)/log(256) is about 0.591, so the
// result is 151. Anything at or below -120, or NaN, gives 0, and 0 dBm0 or above gives 255.
unsigned LevelFromDbm0(float dbm0) {
  if (!(dbm0 > -120.0f)) return 0;  // also catches NaN
  if (dbm0 >= 0.0f) return 255;
  const double amplitude = std::pow(10.0, dbm0 / 20.0);
  const double compressed = std::log1p(255.0 * amplitude) / std::log(256.0);
  return static_cast<unsigned>(std::lround(255.0 * compressed));
}

bool ParseCodecId(std::string_view codecId, std::string* name, int* clockRate) {
  const size_t slash = codecId.find('/');
  if (slash == 0 || slash == std::string_view::npos) return false;
  // The rate ends at a second slash, so "opus/48000/2" yields opus and 48000. "PCMA/" and
  // "PCMA/8k" fail because from_chars must consume every digit and give a positive rate. On
  // failure the outputs are left untouched.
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
