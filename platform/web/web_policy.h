// What web content may do in the program. Pages come from the service, but
// nothing they ask may reach the user's files or start programs: only http
// and https addresses are loaded or handed to the user's browser; a page's
// request for a new window goes to the user's own browser, never into a
// window of the program's; downloads are refused, as is every device or
// permission a page asks for (the embedded browser sets that up itself).
// Plain functions, shared by the program and its browser module.
#pragma once

#include <QString>
#include <QUrl>

namespace platform {

// True when the address is an http or https address with a host.
inline bool IsWebAddress(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

enum class PageRequest {
  Navigate,   // a frame of the page goes to an address (link, script, form, redirect)
  NewWindow,  // the page asks for a window of its own (target=_blank, window.open)
  Download,   // the address is a file to save
};

enum class PageAnswer {
  Load,                // the embedded browser goes there
  OpenInUsersBrowser,  // the user's own browser opens it
  Refuse,
};

inline PageAnswer AnswerPageRequest(PageRequest request, const QUrl& url) {
  if (!IsWebAddress(url)) return PageAnswer::Refuse;
  switch (request) {
    case PageRequest::Navigate:
      return PageAnswer::Load;
    case PageRequest::NewWindow:
      return PageAnswer::OpenInUsersBrowser;
    case PageRequest::Download:
      return PageAnswer::Refuse;
  }
  return PageAnswer::Refuse;
}

}  // namespace platform
