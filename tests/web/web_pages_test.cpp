// The embedded web pages against the fake service's pages: the news pop-up's
// slide, timers, hold and end; two requests giving two pop-ups and two page
// loads; the customer-service window behind the softphone page's link; and
// what a page may not do.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <memory>

#include "pages/page_registry.h"
#include "app/private_messages.h"
#include "pages/calling/main_phone.h"
#include "pages/calling/main_phone_ids.h"
#include "platform/web/web_browser.h"
#include "session/session_state.h"
#include "session/web_pages.h"
#include "resources/program_icon.h"
#include "tests/app/login_fixture.h"
#include "tests/support/event_wait.h"
#include "tests/support/demo_service.h"
#include "tests/support/fake_service.h"
#include "tests/support/service_ini.h"
#include "tests/support/ready_bound.h"
#include "web/dial_cdr.h"
#include "web/kefu.h"
#include "web/news_url.h"
#include "web/ui_thread.h"

using kivola::test::kReadyMs;

namespace {

using kivola::test::FakeService;
using kivola::test::StartDemoService;

// A page load can take the browser's first start; far above any real one.
constexpr int kPageWaitMs = kReadyMs;

// The login window, which opens the news pop-ups, against the fake service.
class WebPagesTest : public LoginFixture {
 protected:
  void SetUp() override {
    LoginFixture::SetUp();
    // The pages need the login alone: no balance or plan.
    ASSERT_TRUE(StartDemoService(service_, {.account = ""})) << service_.LastError();
    OpenWindow();
    g_session.sipUser = "60001";
    g_session.sipPassword = "s1p-demo";
    g_newsUrl.Set({});
  }

  void TearDown() override {
    LoginFixture::TearDown();
    service_.Stop();
  }

  // A news request reaching the login window; the pop-up it opened.
  CDialCdr& RequestNews() {
    const auto before = window_->findChildren<CUIThread*>();
    window_->SendMessage(WM_SHOW_NEWS_POPUP);
    const auto after = window_->findChildren<CUIThread*>();
    EXPECT_EQ(after.size(), before.size() + 1);
    for (CUIThread* thread : after) {
      if (!before.contains(thread)) return *thread->News();
    }
    ADD_FAILURE() << "no pop-up";
    std::abort();
  }

  // The GET requests for a page of the service, by path.
  std::vector<kivola::test::HttpRequest> PageRequests(const QString& path) {
    std::vector<kivola::test::HttpRequest> found;
    for (const auto& request : service_.HttpRequests()) {
      if (request.method == "GET" && request.path == path) found.push_back(request);
    }
    return found;
  }

  static QRect WorkArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

  // Runs the slide to its end, tick by tick.
  static void Slide(CDialCdr& news) {
    for (int tick = 0; tick < 200 && news.IsTimerArmed(TIMER_NEWS_SLIDE_UP); ++tick) {
      news.FireTimer(TIMER_NEWS_SLIDE_UP);
    }
  }

  // A move of the pointer to `point` of the pop-up, as the window system
  // delivers it: to whatever lies under it.
  static void MovePointer(CDialCdr& news, const QPoint& point) {
    QTest::mouseMove(&news, point);
    QCoreApplication::processEvents();
  }

  static bool WaitForPage(CBrowserControl& browser) {
    return kivola::test::WaitInEventLoop(
        [&] { return browser.Control() && browser.Control()->Loaded(); },
        kPageWaitMs);
  }

  FakeService service_;
};

TEST_F(WebPagesTest, NewsPopUpRisesFromTheWorkAreasCornerAndClosesItselfAfterTheSlide) {
  QPointer<CDialCdr> news = &RequestNews();
  const QPointer<CUIThread> thread = window_->findChild<CUIThread*>();
  ASSERT_TRUE(news);
  ASSERT_TRUE(news->isVisible());
  const QRect work = WorkArea();
  EXPECT_EQ(news->windowIcon().pixmap(32).toImage(), resources::LoadProgramIcon().pixmap(32).toImage())
      << "the program's icon, as its other windows have, though it has no owner";

  // Just past the corner, with the three timers of its opening.
  EXPECT_EQ(news->frameGeometry(), QRect(work.width(), work.height(), kNewsWidth, kNewsHeight));
  EXPECT_EQ(news->TimerInterval(TIMER_NEWS_NAVIGATE), kNewsNavigateMs);
  EXPECT_EQ(news->TimerInterval(TIMER_NEWS_SLIDE_UP), kNewsSlideStepMs);
  EXPECT_EQ(news->TimerInterval(TIMER_NEWS_CLOSE), kNewsCloseMs);

  // The first step jumps left, every step rises 3 pixels.
  news->FireTimer(TIMER_NEWS_SLIDE_UP);
  EXPECT_EQ(news->frameGeometry().topLeft(), QPoint(work.width() - 305, work.height() - 3));

  // A move over its margin during the slide does not hold it.
  MovePointer(*news, QPoint(2, news->height() - 2));
  Slide(*news);
  EXPECT_EQ(news->m_slideOffset, 234) << "78 steps of 3 pixels";
  EXPECT_EQ(news->frameGeometry(), QRect(work.width() - 305, work.height() - 234, kNewsWidth, kNewsHeight));
  EXPECT_FALSE(news->IsTimerArmed(TIMER_NEWS_SLIDE_UP));
  EXPECT_EQ(news->TimerInterval(TIMER_NEWS_CLOSE), kNewsShownMs) << "the slide's end replaces the 20 s timer";

  // Every control lies inside the pop-up.
  for (QWidget* child : news->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    EXPECT_TRUE(news->rect().contains(child->geometry())) << child->metaObject()->className();
  }

  // Its close timer ends it: the window goes, and so does its thread.
  ASSERT_TRUE(news->FireTimer(TIMER_NEWS_CLOSE));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !news && !thread; }, kReadyMs));
}

TEST_F(WebPagesTest, AMoveOverTheMarginHoldsTheShownPopUpAndOneOverItsBrowserDoesNot) {
  CDialCdr& news = RequestNews();
  Slide(news);
  ASSERT_TRUE(news.IsTimerArmed(TIMER_NEWS_CLOSE));

  QWidget* browser = news.Item(IDC_NEWS_BROWSER);
  ASSERT_NE(browser, nullptr);
  MovePointer(news, browser->geometry().center());
  EXPECT_TRUE(news.IsTimerArmed(TIMER_NEWS_CLOSE)) << "the browser's area is not the pop-up's own";

  // Below the browser: the pop-up's own margin.
  MovePointer(news, QPoint(browser->geometry().center().x(), news.height() - 1));
  EXPECT_FALSE(news.IsTimerArmed(TIMER_NEWS_CLOSE)) << "held until closed by hand";
  EXPECT_TRUE(news.isVisible());
}

TEST_F(WebPagesTest, TwoRequestsGiveTwoPopUpsEachLoadingTheNewsPageOnce) {
  CDialCdr& first = RequestNews();
  CDialCdr& second = RequestNews();
  ASSERT_NE(&first, &second);
  EXPECT_EQ(first.frameGeometry(), second.frameGeometry()) << "at the same place";

  // A second after it opened, with the credentials the session holds then.
  g_session.sipPassword = "s1p-later";
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !first.IsTimerArmed(TIMER_NEWS_NAVIGATE) && !second.IsTimerArmed(TIMER_NEWS_NAVIGATE); },
      kReadyMs));
  const std::string expected = WebPages::NewsPage();
  EXPECT_EQ(g_newsUrl.Get(), expected);
  const QByteArray token =
      QCryptographicHash::hash("s1p-later60001", QCryptographicHash::Md5).toHex();
  EXPECT_EQ(expected, service_.HttpBase() + "/softlogin.php?type=psad&uaid=60001&pass=" + token.toStdString());

  ASSERT_TRUE(WaitForPage(first.m_browser)) << service_.Log();
  ASSERT_TRUE(WaitForPage(second.m_browser)) << service_.Log();
  EXPECT_EQ(first.m_browser.Control()->ShownUrl().toString().toStdString(), expected);
  const auto loads = PageRequests("/softlogin.php");
  ASSERT_EQ(loads.size(), 2u) << service_.Log();
  for (const auto& load : loads) {
    EXPECT_EQ(load.raw.value("query").toString().toStdString(), expected.substr(expected.find('?') + 1));
  }
}

TEST_F(WebPagesTest, CustomerServiceLinkOpensOneWindowWithTheServicesPageAndEscDoesNotCloseIt) {
  CMainPhone phone;
  phone.Create(nullptr);
  phone.show();
  QWidget* link = phone.Item(IDC_PHONE_ONLINE_SERVICE);
  ASSERT_NE(link, nullptr);
  EXPECT_FALSE(link->isVisibleTo(&phone)) << "nothing shows the link";

  // Made visible, the link opens the window.
  link->show();
  QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, 2));
  ASSERT_NE(g_pages.kefu, nullptr);
  QPointer<CKefu> first = g_pages.kefu;
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->windowTitle(), "KIVOLA在线客服");
  ASSERT_TRUE(WaitForPage(first->m_browser)) << service_.Log();
  EXPECT_EQ(first->m_browser.Control()->ShownUrl().toString().toStdString(),
            service_.HttpBase() + "/kefu/kf.php?mod=client&cid=kivola");
  EXPECT_EQ(first->m_browser.Control()->geometry(), first->Item(IDC_KEFU_BROWSER)->geometry());

  QTest::keyClick(first, Qt::Key_Escape);
  EXPECT_TRUE(first->isVisible()) << "Esc does not close it";

  // Closed by hand, then opened again: one window, loading afresh.
  first->close();
  QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_FALSE(first) << "the hidden window was destroyed";
  ASSERT_NE(g_pages.kefu, nullptr);
  ASSERT_TRUE(WaitForPage(g_pages.kefu->m_browser)) << service_.Log();
  const auto loads = PageRequests("/kefu/kf.php");
  ASSERT_EQ(loads.size(), 2u) << service_.Log();
  EXPECT_EQ(loads.back().raw.value("query").toString(), "mod=client&cid=kivola") << "no user, no token";
}

// What a page may do, in the embedded browser itself: only http and https.
TEST_F(WebPagesTest, TheBrowserLoadsNoFileAndNoOtherSchemeOnlyWebAddresses) {
  QWidget window;
  window.resize(320, 240);
  CBrowserControl browser;
  ASSERT_TRUE(browser.Create("news", true, QRect(0, 0, 320, 240), &window, 1034));
  window.show();
  browser.Navigate2(QString::fromStdString(service_.HttpBase() + "/"));
  ASSERT_TRUE(WaitForPage(browser)) << service_.Log();

  // Beside it, a control that loads a page of loopback after each refused
  // address. The browser takes navigations in the order they are asked for,
  // and none of these addresses waits on the service (the script would
  // change the address shown at once), so one that were taken would show
  // before that page has come over a socket: its arrival is the later
  // event, however busy the machine. (A later navigation of the same control would
  // cancel a taken one unseen.)
  CBrowserControl after;
  ASSERT_TRUE(after.Create("after", true, QRect(0, 0, 320, 240), &window, 1035));
  int round = 0;
  for (const char* refused : {"file:///etc/hostname", "ftp://127.0.0.1/", "data:text/html,<p>x</p>",
                              "javascript:history.pushState(null,'','/ran')"}) {
    browser.Navigate2(QString::fromLatin1(refused));
    after.Navigate2(QString::fromStdString(service_.HttpBase() + "/?after=" + std::to_string(++round)));
    ASSERT_TRUE(WaitForPage(after)) << service_.Log();
    EXPECT_EQ(browser.Control()->ShownUrl().toString().toStdString(), service_.HttpBase() + "/") << refused;
  }
}

TEST(BrowserControl, WithNoControlNavigatingDoesNothingAndTwoControlsAreIndependent) {
  CBrowserControl none;
  none.Navigate2("http://127.0.0.1/");  // no control: nothing happens

  QWidget window;
  CBrowserControl one;
  CBrowserControl two;
  ASSERT_TRUE(one.Create("one", false, QRect(0, 0, 10, 10), &window, 1034));
  ASSERT_TRUE(two.Create("two", false, QRect(0, 0, 10, 10), &window, 1035));
  EXPECT_FALSE(one.Create("none", false, QRect(), nullptr, 1)) << "a control lives in a window";
  one.Navigate2("not an address");
  EXPECT_EQ(one.Control()->RequestedUrl(), "not an address") << "passed unchanged";
  EXPECT_TRUE(two.Control()->RequestedUrl().isEmpty());
}

}  // namespace
