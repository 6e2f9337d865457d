/*
 * Fills in the view's browser-host answers by passing its own data to html_view_policy's
 * functions: the service's two hosts for URL actions and its caption for page message boxes.
 */
#include "web/html_view.h"

#include <array>

#include "session/web_pages.h"
#include "web/news_url.h"

UrlActionAnswer CQevHtmlView::ProcessUrlAction(const QUrl& url, std::uint32_t action,
                                               std::size_t policyBufferSize) const {
  // Only the host part of each configured address is kept, since matching compares hosts alone.
  const std::array<QString, 2> hosts = {
      QUrl(QString::fromStdString(WebPages::ServiceHost())).host(),
      QUrl(QString::fromStdString(WebPages::WebHost())).host(),
  };
  return ::ProcessUrlAction(url, action, policyBufferSize, hosts);
}

HostAnswer CQevHtmlView::OnShowMessage(const QString& text, const QString& caption, platform::MbType type,
                                       const std::optional<QString>& standardCaption, int* result) {
  const std::optional<QString> shown = PageMessageCaption(caption, standardCaption, m_caption);
  if (!shown) return HostAnswer::False;
  const int answer = platform::MessageBox(text, *shown, type);
  // A null result pointer is allowed; the box is still shown.
  if (result) *result = answer;
  return HostAnswer::Ok;
}

std::string CDemoView1::InitialAddress() const { return g_newsUrl.Get(); }

bool CDemoView1::SendCom(const QString&, const QString&) const { return true; }
