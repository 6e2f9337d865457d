// The embedded browser's graphics on a desktop (Xvfb with openbox): nothing
// of OpenGL is asked for at start, and the first page shows without loading
// an OpenGL driver (Chromium composes in software). Run again offscreen, with
// no OpenGL at all and Qt WebEngine's log of its graphics on, which reads the
// share context; and with Qt's late share-context call hidden
// (hidden_share_setter.cpp): Qt then makes the share context at start, and
// pages still show.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QOpenGLContext>

#include "platform/web/web_browser.h"
#include "tests/support/demo_service.h"
#include "tests/support/event_wait.h"
#include "tests/support/fake_service.h"
#include "tests/support/ready_bound.h"

namespace {

using kivola::test::kReadyMs;

constexpr const char* kShareSetter = "_Z30qt_gl_set_global_share_contextP14QOpenGLContext";

bool ShareSetterFound() { return dlsym(RTLD_DEFAULT, kShareSetter) != nullptr; }

QByteArray Mapped() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

// A dark pixel: the page's heading is drawn.
bool ShowsText(QWidget& widget) {
  const QImage picture = widget.grab().toImage();
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (qGray(picture.pixel(x, y)) < 96) return true;
    }
  }
  return false;
}

class BrowserGraphics : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service_.Start(kivola::test::DemoFixtureJson())) << service_.LastError(); }

  // Shows a browser with the service's home page; true once it is drawn.
  bool ShowsAPage(platform::WebBrowser& browser) {
    browser.resize(300, 200);
    browser.show();
    browser.Navigate(QString::fromStdString(service_.HttpBase() + "/"));
    return kivola::test::WaitInEventLoop([&] { return browser.Loaded() && ShowsText(browser); }, kReadyMs);
  }

  kivola::test::FakeService service_;
};

TEST_F(BrowserGraphics, TheFirstPageShowsWithoutAnOpenGLDriver) {
  ASSERT_TRUE(ShareSetterFound());
  EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts)) << "nothing of OpenGL at start";
  EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr);
  platform::WebBrowser browser(nullptr);
  ASSERT_TRUE(ShowsAPage(browser));
  EXPECT_NE(QOpenGLContext::globalShareContext(), nullptr) << "Qt WebEngine needs one";
  const QByteArray mapped = Mapped();
  for (const char* driver : {"libGLX_mesa", "swrast_dri", "libLLVM", "libgallium"}) {
    EXPECT_FALSE(mapped.contains(driver)) << driver;
  }
  EXPECT_FALSE(qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) << "programs started later would inherit it";
}

TEST_F(BrowserGraphics, WithoutQtsLateShareContextCallTheContextIsMadeAtStartAndPagesShow) {
  ASSERT_FALSE(ShareSetterFound()) << "run with the preload that hides it";
  EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
  EXPECT_NE(QOpenGLContext::globalShareContext(), nullptr) << "made as the application started";
  platform::WebBrowser browser(nullptr);
  EXPECT_TRUE(ShowsAPage(browser));
}

}  // namespace
