// g_newsUrl: the last news-page address that a news pop-up built, empty until
// the first. Pop-ups write it when they load their page; the lock keeps two
// writers from tearing the string.
#pragma once

#include <mutex>
#include <string>

class NewsUrl {
 public:
  void Set(std::string url);
  std::string Get() const;

 private:
  mutable std::mutex mutex_;
  std::string url_;
};

extern NewsUrl g_newsUrl;
