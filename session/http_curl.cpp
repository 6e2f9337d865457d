// The HTTP exchange on libcurl: a module of the program (kivola_http_curl.so),
// loaded on the first post, because libcurl pulls in some forty libraries
// (TLS, Kerberos, LDAP, SSH) whose loading would delay the first window.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "session/http_module.h"

namespace {

constexpr int kMaxRedirects = 5;
constexpr const char* kLoopback = "localhost,127.0.0.1,::1";

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlStringDeleter {
  void operator()(char* text) const { curl_free(text); }
};

struct Target {
  std::string scheme;
  std::string host;
};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::optional<std::string> UrlPart(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
  const std::unique_ptr<char, CurlStringDeleter> owned(raw);
  return std::string(raw);
}

// The scheme and host of an absolute http or https URL.
std::optional<Target> ParseTarget(const std::string& text) {
  const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  const std::optional<std::string> scheme = UrlPart(url.get(), CURLUPART_SCHEME);
  const std::optional<std::string> host = UrlPart(url.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  Target target{Lower(*scheme), Lower(*host)};
  if (target.scheme != "http" && target.scheme != "https") return std::nullopt;
  return target;
}

// Proxies from the environment stand in for the system's proxy settings;
// loopback stays direct so that a local service is never sent to a proxy.
std::string NoProxyList() {
  std::string list = kLoopback;
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
      list += ",";
      list += value;
      break;
    }
  }
  return list;
}

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  auto* answer = static_cast<std::string*>(user);
  const size_t bytes = size * count;
  // Taking less than was given makes curl end the transfer with an error.
  if (bytes > kMaxAnswerBytes - answer->size()) return 0;
  answer->append(data, bytes);
  return bytes;
}

int CheckAbort(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* abort = static_cast<const std::atomic<bool>*>(user);
  return abort != nullptr && abort->load() ? 1 : 0;
}

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

class Exchange {
 public:
  Exchange(std::string body, const std::atomic<bool>* abort, const HttpTimeouts& timeouts)
      : body_(std::move(body)),
        abort_(abort),
        timeouts_(timeouts),
        noProxy_(NoProxyList()),
        deadline_(std::chrono::steady_clock::now() + timeouts.total) {}

  bool Run(const std::string& url, std::string* reply) {
    const std::optional<Target> origin = ParseTarget(url);
    if (!origin) return false;
    std::string current = url;
    bool post = true;
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
      std::string answer;
      long status = 0;
      std::string location;
      if (!Perform(current, post, &answer, &status, &location)) return false;
      if (status >= 200 && status <= 299) {
        reply->append(answer);
        return true;
      }
      if (!IsRedirect(status) || location.empty()) return false;
      // A redirect may not carry the login form to a host the program was
      // not configured for.
      const std::optional<Target> next = ParseTarget(location);
      if (!next || next->host != origin->host) return false;
      if (origin->scheme == "https" && next->scheme != "https") return false;
      // As browsers do: 307 and 308 repeat the post, the others fetch.
      if (status != 307 && status != 308) post = false;
      current = location;
    }
    return false;
  }

 private:
  bool Perform(const std::string& url, bool post, std::string* answer, long* status,
               std::string* location) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline_ - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;

    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return false;
    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const char* header :
         {"Content-Type: application/x-www-form-urlencoded", "Accept: */*", "Expect:"}) {
      curl_slist* extended = curl_slist_append(headers.get(), header);
      if (extended == nullptr) return false;
      headers.release();
      headers.reset(extended);
    }

    CURL* handle = easy.get();
    bool ok = curl_easy_setopt(handle, CURLOPT_URL, url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_NOPROXY, noProxy_.c_str()) == CURLE_OK;
    ok = ok &&
         curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                          static_cast<long>(std::min(timeouts_.connect, left).count())) == CURLE_OK;
    ok = ok &&
         curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count())) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
    if (post) {
      ok = ok && curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                                  static_cast<curl_off_t>(body_.size())) == CURLE_OK;
      ok = ok && curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body_.c_str()) == CURLE_OK;
    } else {
      ok = ok && curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    }
    ok = ok && curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, CollectBody) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_WRITEDATA, answer) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, CheckAbort) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_XFERINFODATA, abort_) == CURLE_OK;
    // An abort during the name lookup ends the request at once: the lookup
    // (which the resolver cannot be told to stop) is left to end on its own
    // thread instead of being waited for.
    ok = ok && curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK;
    if (!ok) return false;

    if (curl_easy_perform(handle) != CURLE_OK) return false;
    if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, status) != CURLE_OK) return false;
    char* redirect = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect) {
      *location = redirect;
    }
    return true;
  }

  const std::string body_;
  const std::atomic<bool>* abort_;
  const HttpTimeouts timeouts_;
  const std::string noProxy_;
  const std::chrono::steady_clock::time_point deadline_;
};

// The exchange of one encoded form.
bool Post(const std::string& url, const std::string& body, std::string* reply,
          const std::atomic<bool>* abort, const HttpTimeouts& timeouts) {
  if (reply == nullptr) return false;
  try {
    InitCurlOnce();
    Exchange exchange(body, abort, timeouts);
    return exchange.Run(url, reply);
  } catch (...) {
    // Allocation failures and the like: the caller only learns "no answer".
    return false;
  }
}

}  // namespace

HttpExchange kivola_http_exchange(int interfaceVersion) {
  // A module left from another build of the program would not match.
  return interfaceVersion == kHttpInterfaceVersion ? &Post : nullptr;
}
