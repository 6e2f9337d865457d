/*
 * Stores one address behind a mutex; Get returns a copy taken under the lock.
 */
#include "web/news_url.h"

NewsUrl g_newsUrl;

void NewsUrl::Set(std::string url) {
  const std::lock_guard lock(mutex_);
  url_ = std::move(url);
}

std::string NewsUrl::Get() const {
  const std::lock_guard lock(mutex_);
  return url_;
}
