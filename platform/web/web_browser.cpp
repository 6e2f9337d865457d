#include "platform/web/web_browser.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QPointer>
#include <QResizeEvent>
#include <QShowEvent>
#include <memory>

#include "platform/core/program_module.h"
#include "platform/web/shell.h"
#include "platform/web/web_view.h"

// Qt's own set-up call for a shared context made late (exported by Qt GUI,
// declared only in its private headers); Qt WebEngine itself calls it when
// it is initialised before the application object.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace platform {

namespace {

// Qt WebEngine shares its surfaces with the windows through one OpenGL
// context. Asking Qt for it at start (Qt::AA_ShareOpenGLContexts) loads GLX,
// Mesa and LLVM before the login window can show, for a browser that may
// never be needed: it is made here instead, on the GUI thread, right before
// the browser first loads. Without OpenGL (no display) none is made, and the
// browser draws without it.
void PrepareBrowserGraphics() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  // Chromium composes the pages in software: they need no GPU, and its GPU
  // thread would hold some 30 MB more (a user's own choice of Qt Quick back
  // end still wins).
  if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  if (QOpenGLContext::globalShareContext()) return;
  auto context = std::make_unique<QOpenGLContext>();
  if (!context->create()) {
    // No OpenGL at all: Qt WebEngine then draws without it, but first says,
    // as it loads, that it should have been set up before the application
    // object, which is the start this program spares every user.
    static const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
          if (message.startsWith(QLatin1String("Qt WebEngine seems to be initialized from a plugin"))) return;
          if (previous) previous(type, context, message);
        });
    return;
  }
  qt_gl_set_global_share_context(context.release());
  // After the windows and the browser's profile, which the post routines
  // registered later end first.
  qAddPostRoutine([] {
    const std::unique_ptr<QOpenGLContext> last(QOpenGLContext::globalShareContext());
    qt_gl_set_global_share_context(nullptr);
  });
}

ProgramModule& WebEngineModule() {
  PrepareBrowserGraphics();
  static ProgramModule module(kWebEngineModule, kWebEngineEntry);
  return module;
}

}  // namespace

void PrepareWebBrowser() {
  // Chromium's sandbox does not run for root; only then is it switched off.
  if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
  // Qt WebEngine describes its graphics set-up at every start; the user's own
  // logging rules (QT_LOGGING_RULES) still win over this.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
  // Chromium's own log lines (GPU probes and the like) are nothing a user can
  // act on; flags the user gives replace this.
  if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--log-level=3");
  }
}

WebBrowser::WebBrowser(QWidget* parent) : QWidget(parent) {
  // White, as an empty page is, until the view covers it.
  setAutoFillBackground(true);
  QPalette blank = palette();
  blank.setColor(QPalette::Window, Qt::white);
  setPalette(blank);
}

WebBrowser::~WebBrowser() = default;

void WebBrowser::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A page is about to be shown: the browser's libraries load beside the
  // event loop, so that the first navigation finds them in.
  WebEngineModule().LoadInBackground([] {});
}

void WebBrowser::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (view_) view_->Widget()->setGeometry(rect());
}

void WebBrowser::Navigate(const QString& url) {
  requested_ = url;
  loaded_ = false;
  if (view_) {
    view_->Navigate(url);
    return;
  }
  // The view, once made, goes to the address last asked for.
  WebEngineModule().LoadInBackground([self = QPointer<WebBrowser>(this)] {
    if (self) self->CreateView();
  });
}

QUrl WebBrowser::ShownUrl() const { return view_ ? view_->Url() : QUrl(); }

void WebBrowser::CreateView() {
  if (view_) return;  // an earlier navigation's load made it
  const auto create = reinterpret_cast<CreateWebView>(WebEngineModule().Entry());
  if (!create) return;  // said once on standard error; the control stays empty
  const QPointer<WebBrowser> self(this);
  WebViewEvents events;
  events.loaded = [self](bool ok) {
    if (self) self->loaded_ = ok;
  };
  events.openOutside = [](const QUrl& url) { OpenUrlInBrowser(url.toString(QUrl::FullyEncoded)); };
  view_.reset(create(kWebEngineInterfaceVersion, this, std::move(events)));
  if (!view_) {
    WebEngineModule().Refuse();
    return;
  }
  view_->Widget()->setGeometry(rect());
  view_->Widget()->show();
  view_->Navigate(requested_);
}

}  // namespace platform
