// The HTTP module's entry (kivola_http_curl.so). The loader (http_post.cpp)
// and the module (http_curl.cpp) both see this one declaration, so a change
// on one side alone does not build.
#pragma once

#include <atomic>
#include <string>

#include "session/http_post.h"

inline constexpr const char* kHttpModule = "kivola_http_curl.so";
inline constexpr const char* kHttpEntry = "kivola_http_exchange";
// Changes whenever HttpExchange or HttpTimeouts does.
inline constexpr int kHttpInterfaceVersion = 1;

// The exchange of one encoded form, as HttpPost promises it.
using HttpExchange = bool (*)(const std::string& url, const std::string& body, std::string* reply,
                              const std::atomic<bool>* abort, const HttpTimeouts& timeouts);

// The module's exchange for a caller built on `interfaceVersion`; nullptr for
// another version.
extern "C" __attribute__((visibility("default"))) HttpExchange kivola_http_exchange(int interfaceVersion);

using HttpEntry = decltype(&kivola_http_exchange);
