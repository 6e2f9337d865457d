// HTML-form posts to the service's web endpoints.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Key/value pairs, sent in this order.
using HttpForm = std::vector<std::pair<std::string, std::string>>;

struct HttpTimeouts {
  std::chrono::milliseconds connect{10'000};
  // The whole exchange, redirects included.
  std::chrono::milliseconds total{30'000};
};

// The longest answer read: far above any the service gives. A longer one (an
// endless body) is cut off there and counts as no answer.
inline constexpr std::size_t kMaxAnswerBytes = 4 * 1024 * 1024;

// application/x-www-form-urlencoded: every byte but A-Z a-z 0-9 - . _ ~
// becomes %XX (upper-case hex), a space included.
std::string PercentEncode(std::string_view bytes);
// "key=value&key=value" with both sides encoded; the body HttpPost sends.
std::string EncodeForm(const HttpForm& form);

// Posts the form to an http or https URL and, when the server answers with a
// 2xx status and the whole answer was read, appends the answer to *reply and
// returns true. Anything else (bad URL, connection or protocol error, time-out,
// abort, another status, an answer longer than kMaxAnswerBytes) returns false
// and leaves *reply as it was.
// Redirects are followed only to the same host. Environment proxy settings
// (http_proxy, https_proxy, no_proxy) apply, except that loopback addresses
// are always reached directly. Never throws; safe from any thread.
bool HttpPost(const std::string& url, const HttpForm& form, std::string* reply,
              const std::atomic<bool>* abort = nullptr, const HttpTimeouts& timeouts = {});
