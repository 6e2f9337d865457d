// The embedded browser on Qt WebEngine: a module of the program
// (kivola_web_engine.so), loaded when the first page is about to be shown,
// because Qt WebEngine brings ~150 MB of libraries and starts helper
// processes of its own.
#include <malloc.h>

#include <QCoreApplication>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <memory>

#include "platform/web/web_policy.h"
#include "platform/web/web_view.h"

namespace {

using platform::AnswerPageRequest;
using platform::PageAnswer;
using platform::PageRequest;

// Everything a page could do beyond showing itself, switched off.
void RestrictSettings(QWebEngineSettings& settings) {
  settings.setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings.setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings.setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings.setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
  settings.setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings.setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  settings.setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
  settings.setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
  settings.setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
  settings.setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
  settings.setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
  settings.setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
  settings.setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
}

// One profile for every view, kept in memory only: no cookies, cache or
// storage are written under the user's home. It goes at the application's
// end, after the windows and their views.
QWebEngineProfile& Profile() {
  static std::unique_ptr<QWebEngineProfile> profile;
  if (!profile) {
    profile = std::make_unique<QWebEngineProfile>();
    RestrictSettings(*profile->settings());
    QObject::connect(profile.get(), &QWebEngineProfile::downloadRequested,
                     [](QWebEngineDownloadRequest* download) { download->cancel(); });
    qAddPostRoutine([] { profile.reset(); });
  }
  return *profile;
}

class Page : public QWebEnginePage {
 public:
  Page(QWebEngineProfile* profile, QObject* parent, std::function<void(const QUrl&)> openOutside)
      : QWebEnginePage(profile, parent), openOutside_(std::move(openOutside)) {
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
      // Never opened here: the request, left unanswered, makes no window.
      const QUrl url = request.requestedUrl();
      if (AnswerPageRequest(PageRequest::NewWindow, url) == PageAnswer::OpenInUsersBrowser && openOutside_) {
        openOutside_(url);
      }
    });
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
              setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
  }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    return AnswerPageRequest(PageRequest::Navigate, url) == PageAnswer::Load;
  }

 private:
  std::function<void(const QUrl&)> openOutside_;
};

// Views alive now. When the last goes (the pop-up has closed) the browser's
// freed heap goes back to the system, once Chromium has let go of it: the
// program would otherwise keep the pages' peak for the rest of the run.
int g_views = 0;
constexpr int kTrimDelayMs = 3000;

void ViewGone() {
  if (--g_views > 0) return;
  QTimer::singleShot(kTrimDelayMs, QCoreApplication::instance(), [] {
    if (g_views == 0) malloc_trim(0);
  });
}

class EngineView : public platform::WebView {
 public:
  EngineView(QWidget* parent, platform::WebViewEvents events)
      : view_(std::make_unique<QWebEngineView>(parent)) {
    ++g_views;
    // The page goes with the view (its Qt child), before the profile it
    // belongs to.
    auto* page = new Page(&Profile(), view_.get(), std::move(events.openOutside));
    view_->setPage(page);
    QObject::connect(page, &QWebEnginePage::loadFinished, view_.get(),
                     [loaded = std::move(events.loaded)](bool ok) {
                       if (loaded) loaded(ok);
                     });
  }

  QWidget* Widget() override { return view_.get(); }
  void Navigate(const QString& url) override {
    // Loading goes past the page's navigation check for some schemes (a
    // "javascript:" address runs in the page shown): refused here first.
    const QUrl address(url);
    if (AnswerPageRequest(PageRequest::Navigate, address) == PageAnswer::Load) view_->load(address);
  }
  QUrl Url() const override { return view_->url(); }
  ~EngineView() override {
    view_.reset();
    ViewGone();
  }

 private:
  // Removes itself from its parent when it goes.
  std::unique_ptr<QWebEngineView> view_;
};

}  // namespace

platform::WebView* kivola_create_web_view(int interfaceVersion, QWidget* parent,
                                          platform::WebViewEvents events) {
  // A module left from another build of the program would not match.
  if (interfaceVersion != platform::kWebEngineInterfaceVersion) return nullptr;
  return new EngineView(parent, std::move(events));
}
