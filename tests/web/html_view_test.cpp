// The HTML view's answers to its browser, and what the embedded browser lets
// a page do: plain functions, as tables.
#include <gtest/gtest.h>

#include <array>

#include "platform/web/web_policy.h"
#include "tests/support/service_ini.h"
#include "tests/support/test_run.h"
#include "web/html_view.h"
#include "web/news_url.h"

namespace {

// The service's host names handed to ProcessUrlAction; the rows below show the match is on the
// whole host, ignoring case, so a name that merely begins with one of these does not count.
const std::array<QString, 2> kHosts = {QStringLiteral("service.example"), QStringLiteral("www.example")};

// The allowed window runs from 0x1200 through 0x15FF; the table tests both ends, one value past
// each end, a buffer one byte short, a look-alike host and a non-web scheme.
TEST(HtmlViewPolicy, UrlActionsOfTheServicesPagesAreAllowedAndEverythingElseIsTheZonesCall) {
  // allowWritten says whether the answer carries a policy value at all, which is separate from the
  // answer code.
  struct Case {
    const char* url;
    std::uint32_t action;
    std::size_t buffer;
    HostAnswer answer;
    bool allowWritten;
  };
  // Only a listed host with an in-range action gives Ok. The 3-byte row shows that such a request
  // with too small a buffer answers False, not DefaultAction, and writes no policy.
  const Case cases[] = {
      {"http://service.example/a.php", 0x1200, 4, HostAnswer::Ok, true},   // first ActiveX action
      {"http://www.example/", 0x15FF, 8, HostAnswer::Ok, true},            // last script action
      {"https://SERVICE.example/", 0x1400, 4, HostAnswer::Ok, true},       // host names know no case
      {"http://service.example/", 0x11FF, 4, HostAnswer::DefaultAction, false},
      {"http://service.example/", 0x1600, 4, HostAnswer::DefaultAction, false},
      {"http://service.example/", 0x1300, 3, HostAnswer::False, false},    // too small: left untouched
      {"http://other.example/", 0x1200, 4, HostAnswer::DefaultAction, false},
      {"http://service.example.other/", 0x1200, 4, HostAnswer::DefaultAction, false},
      {"file:///etc/passwd", 0x1200, 4, HostAnswer::DefaultAction, false},
  };
  // Each failure message carries the URL and the action in hex, so the failing row can be found.
  for (const Case& c : cases) {
    const UrlActionAnswer got = ProcessUrlAction(QUrl(c.url), c.action, c.buffer, kHosts);
    EXPECT_EQ(got.answer, c.answer) << c.url << " " << std::hex << c.action;
    EXPECT_EQ(got.policy.has_value(), c.allowWritten) << c.url << " " << std::hex << c.action;
    // A policy, when present, must be the allow value; no row expects a written refusal.
    if (got.policy) {
      EXPECT_EQ(*got.policy, kUrlPolicyAllow);
    }
  }
}

// FixedHostAnswer takes only the call kind, so each call has a single answer whatever the page
// does.
TEST(HtmlViewPolicy, HostQuestionsServiceLookupCaptionsAndDrops) {
  EXPECT_EQ(FixedHostAnswer(HostCall::ShowHelp), HostAnswer::NotImplemented);
  EXPECT_EQ(FixedHostAnswer(HostCall::TranslateAccelerator), HostAnswer::NotImplemented);
  EXPECT_EQ(FixedHostAnswer(HostCall::ShowContextMenu), HostAnswer::False);
  EXPECT_EQ(FixedHostAnswer(HostCall::GetDropTarget), HostAnswer::False);
  EXPECT_EQ(FixedHostAnswer(HostCall::HandlerTwoFirstVersion), HostAnswer::False);
  EXPECT_EQ(FixedHostAnswer(HostCall::GetOverrideKeyPath), HostAnswer::Ok);
  // All seven security-manager calls defer to the default handling.
  for (HostCall call : {HostCall::SetSecuritySite, HostCall::GetSecuritySite, HostCall::MapUrlToZone,
                        HostCall::GetSecurityId, HostCall::QueryCustomPolicy, HostCall::SetZoneMapping,
                        HostCall::GetZoneMappings}) {
    EXPECT_EQ(FixedHostAnswer(call), HostAnswer::DefaultAction);
  }

  // Any id other than the security manager's; QueryService gives Ok and a manager only when both
  // ids are kIidInternetSecurityManager, and NoInterface with no manager when either one differs.
  const QUuid other(QStringLiteral("{00000000-0000-0000-c000-000000000046}"));
  EXPECT_EQ(QueryService(kIidInternetSecurityManager, kIidInternetSecurityManager).answer, HostAnswer::Ok);
  EXPECT_TRUE(QueryService(kIidInternetSecurityManager, kIidInternetSecurityManager).securityManager);
  for (const auto& [service, interface] : {std::pair{kIidInternetSecurityManager, other},
                                           std::pair{other, kIidInternetSecurityManager}}) {
    const ServiceAnswer got = QueryService(service, interface);
    EXPECT_EQ(got.answer, HostAnswer::NoInterface);
    EXPECT_FALSE(got.securityManager) << "a null result";
  }

  // Arguments are the page's caption, the browser's standard caption and the view's own caption.
  // The standard caption is replaced by the view's, any other is kept, and with no standard
  // caption known the result is empty.
  const QString standard = QStringLiteral("网页消息");
  EXPECT_EQ(PageMessageCaption(standard, standard, "QEV HTMLVIEW"), "QEV HTMLVIEW");
  EXPECT_EQ(PageMessageCaption("页面", standard, "QEV HTMLVIEW"), "页面");
  EXPECT_EQ(PageMessageCaption(standard, std::nullopt, "QEV HTMLVIEW"), std::nullopt)
      << "without the browser's caption, the browser shows the box";

  // Every drag call succeeds but accepts nothing, so nothing can be dropped on the view.
  for (DragCall call : {DragCall::Enter, DragCall::Over, DragCall::Leave, DragCall::Drop}) {
    EXPECT_EQ(AnswerDrag(call).answer, HostAnswer::Ok);
    EXPECT_EQ(AnswerDrag(call).effect, DropEffect::None) << "nothing is accepted";
  }
}

// The view's allowed host comes from the service ini written here, port included; info's expected
// numbers are checked as they stand.
TEST(HtmlView, TheViewsCarryTheirCaptionFlagsAndReadTheLastNewsAddress) {
  const TestRun run;
  ASSERT_TRUE(kivola::test::WriteServiceIni("http://service.example:8080"));
  const CDemoView1 view;
  EXPECT_EQ(view.m_caption, "QEV HTMLVIEW");
  const HostInfo info = view.OnGetHostInfo();
  EXPECT_EQ(info.size, 20u);
  EXPECT_EQ(info.flags, 0x40004u);
  EXPECT_EQ(info.doubleClick, 0u);
  EXPECT_EQ(view.ProcessUrlAction(QUrl("http://service.example:8080/x"), 0x1400, 4).answer, HostAnswer::Ok);
  EXPECT_EQ(view.ProcessUrlAction(QUrl("http://elsewhere.example/x"), 0x1400, 4).answer,
            HostAnswer::DefaultAction);

  // g_newsUrl is global and the view's first address reads it; it is cleared afterwards so later
  // tests start without it.
  g_newsUrl.Set("http://service.example/softlogin.php?type=psad");
  EXPECT_EQ(view.InitialAddress(), "http://service.example/softlogin.php?type=psad");
  g_newsUrl.Set({});
}

TEST(WebPolicy, PagesLoadAndHandOnOnlyWebAddresses) {
  using platform::PageAnswer;
  using platform::PageRequest;
  struct Case {
    const char* url;
    PageRequest request;
    PageAnswer answer;
  };
  const Case cases[] = {
      {"http://service.example/a", PageRequest::Navigate, PageAnswer::Load},
      {"https://service.example/a", PageRequest::Navigate, PageAnswer::Load},
      {"https://elsewhere.example/", PageRequest::NewWindow, PageAnswer::OpenInUsersBrowser},
      {"http://service.example/file.exe", PageRequest::Download, PageAnswer::Refuse},
      {"file:///etc/passwd", PageRequest::Navigate, PageAnswer::Refuse},
      {"file:///home/", PageRequest::NewWindow, PageAnswer::Refuse},
      {"javascript:alert(1)", PageRequest::Navigate, PageAnswer::Refuse},
      {"data:text/html,x", PageRequest::Navigate, PageAnswer::Refuse},
      {"ftp://service.example/", PageRequest::Navigate, PageAnswer::Refuse},
      {"qrc:/x", PageRequest::Navigate, PageAnswer::Refuse},
      {"http://", PageRequest::Navigate, PageAnswer::Refuse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::AnswerPageRequest(c.request, QUrl(c.url)), c.answer) << c.url;
  }
}

}  // namespace
