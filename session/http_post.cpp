/*
 * Encodes a form into a urlencoded body and hands it to the exchange that CurlExchange takes from
 * the HTTP module on the first post. HttpPost is the only way to that exchange. It rejects a null
 * reply, fetches the cached exchange and only then encodes the form and calls it.
 */
#include "session/http_post.h"

#include "platform/core/program_module.h"
#include "session/http_module.h"

namespace {

// libcurl and the forty libraries it pulls in come with the first post, on
// the worker thread that makes it, not before the first window.
HttpExchange CurlExchange() {
  static platform::ProgramModule module(kHttpModule, kHttpEntry);
  // This is computed once, even when threads race on the first post. A missing entry or a refused
  // version stays nullptr for the rest of the process, so every later post fails at once.
  static const HttpExchange exchange = [] () -> HttpExchange {
    const auto entry = reinterpret_cast<HttpEntry>(module.Entry());
    if (!entry) return nullptr;
    const HttpExchange own = entry(kHttpInterfaceVersion);
    if (!own) module.Refuse();
    return own;
  }();
  return exchange;
}

}  // namespace

std::string PercentEncode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                            byte == '_' || byte == '~';
    if (unreserved) {
      out.push_back(c);
    } else {
      out.push_back('%');
      // The high and low halves of the byte pick the hex digits: 0xE4 gives 'E' then '4', so
      // "%E4", and a space gives "%20".
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0f]);
    }
  }
  return out;
}

std::string EncodeForm(const HttpForm& form) {
  std::string body;
  for (const auto& [key, value] : form) {
    if (!body.empty()) body.push_back('&');
    body += PercentEncode(key);
    body.push_back('=');
    body += PercentEncode(value);
  }
  return body;
}

bool HttpPost(const std::string& url, const HttpForm& form, std::string* reply,
              const std::atomic<bool>* abort, const HttpTimeouts& timeouts) {
  if (reply == nullptr) return false;
  const HttpExchange exchange = CurlExchange();
  if (exchange == nullptr) return false;
  try {
    return exchange(url, EncodeForm(form), reply, abort, timeouts);
  } catch (...) {
    return false;
  }
}
