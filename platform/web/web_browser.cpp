#include "platform/web/web_browser.h"

#include <dlfcn.h>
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

namespace platform {

namespace {

// Qt's own call for a share context set late, exported by Qt GUI but
// declared only in its private headers: looked up at run time, so that a Qt
// without it loses the late set-up (PrepareWebBrowser), not the program.
using SetShareContext = void (*)(QOpenGLContext*);
SetShareContext ShareContextSetter() {
  static const auto setter =
      reinterpret_cast<SetShareContext>(dlsym(RTLD_DEFAULT, "_Z30qt_gl_set_global_share_contextP14QOpenGLContext"));
  return setter;
}

// The desktop's OpenGL set-up (xcb's GLX) is made without a driver: Qt
// reads QT_XCB_GL_INTEGRATION once, at the first question about OpenGL,
// which is asked here. The variable goes again at once, so that no program
// started later (the user's browser) inherits it. A user's own setting wins.
void SetUpDesktopWithoutOpenGL() {
  if (qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) return;
  qputenv("QT_XCB_GL_INTEGRATION", "none");
  QOpenGLContext::supportsThreadedOpenGL();
  qunsetenv("QT_XCB_GL_INTEGRATION");
}

// Qt WebEngine says at its first page that it found no OpenGL to compose
// with, which is what was chosen here; it may say so on any thread.
void DropNoOpenGLNotice() {
  static const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message.startsWith(QLatin1String("No suitable graphics backend found"))) return;
        previous(type, context, message);
      });
}

// Qt WebEngine wants a share context to exist before it loads, made at
// start when asked for at start (Qt::AA_ShareOpenGLContexts); with none it
// crashes. Here it is made right before the browser first loads instead, on
// the GUI thread, for a browser that may never be needed. Chromium composes
// the pages in software: they need no GPU, and its GPU thread would hold
// some 30 MB more (a user's own choice of Qt Quick back end still wins). Then
// the share context is never created, so no OpenGL driver is loaded for it
// (with OpenGL, Mesa and LLVM would add some 55 MB), and Qt WebEngine's own
// look at the desktop's OpenGL finds none either.
void PrepareBrowserGraphics() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  const SetShareContext setShareContext = ShareContextSetter();
  // Made at start instead, without the setter (PrepareWebBrowser).
  if (QOpenGLContext::globalShareContext() || !setShareContext) return;
  auto context = std::make_unique<QOpenGLContext>();
  if (qgetenv("QT_QUICK_BACKEND") == "software") {
    SetUpDesktopWithoutOpenGL();
    DropNoOpenGLNotice();
  } else {
    // Another back end may compose with OpenGL; without it the browser
    // still draws.
    context->create();
  }
  setShareContext(context.release());
  // After the windows and the browser's profile, which the post routines
  // registered later end first.
  qAddPostRoutine([] {
    const std::unique_ptr<QOpenGLContext> last(QOpenGLContext::globalShareContext());
    ShareContextSetter()(nullptr);
  });
}

ProgramModule& WebEngineModule() {
  PrepareBrowserGraphics();
  static ProgramModule module(kWebEngineModule, kWebEngineEntry);
  return module;
}

}  // namespace

void PrepareWebBrowser() {
  // Without Qt's late set-up the share context can only be asked for now,
  // and Qt then makes it as the application starts (with OpenGL, when there
  // is any, before the first frame).
  if (!ShareContextSetter()) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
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
