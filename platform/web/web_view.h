// What the program and its browser module (kivola_web_engine.so) pass each
// other: the module makes one view of a web page inside a widget of the
// program's and tells what happens to it through the events given here. The
// module calls nothing of the program's but these.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace platform {

inline constexpr const char* kWebEngineModule = "kivola_web_engine.so";
inline constexpr const char* kWebEngineEntry = "kivola_create_web_view";
// Changes whenever WebView or WebViewEvents does.
inline constexpr int kWebEngineInterfaceVersion = 1;

struct WebViewEvents {
  // A page finished loading, or failed to (`ok` false).
  std::function<void(bool ok)> loaded;
  // A page asked for a new window on an http or https address: it opens in
  // the user's own browser, never in the program.
  std::function<void(const QUrl& url)> openOutside;
};

class WebView {
 public:
  virtual ~WebView() = default;
  // The view's widget, a child of the parent it was made in.
  virtual QWidget* Widget() = 0;
  // Takes the address as it is and returns; the page loads afterwards.
  virtual void Navigate(const QString& url) = 0;
  // The address of the page the view shows, empty before the first.
  virtual QUrl Url() const = 0;
};

}  // namespace platform

// The module's entry, which the loader (web_browser.cpp) and the module
// (web_engine_qt.cpp) both see: a new view for a caller built on
// `interfaceVersion`, nullptr for another version. The caller owns the view
// and deletes it while its parent widget still exists.
extern "C" __attribute__((visibility("default"))) platform::WebView* kivola_create_web_view(
    int interfaceVersion, QWidget* parent, platform::WebViewEvents events);

namespace platform {

using CreateWebView = decltype(&kivola_create_web_view);

}  // namespace platform
