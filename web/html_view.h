// CQevHtmlView: an HTML view that would host its browser in a site of its
// own, answering the browser's host questions itself (its message boxes,
// host flags, the object page scripts see, the security policy of URL
// actions) with a drop target of its own; CDemoView1 is its one kind. The
// program makes two CDemoView1 at start and destroys them at exit without
// ever making a window for either, so no browser, site or page exists for
// them and they start no web engine. Their answers are html_view_policy's.
#pragma once

#include <QString>
#include <QUrl>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/toolkit/message_box.h"
#include "web/html_view_policy.h"

class CMyOleDropTarget {
 public:
  DragAnswer Answer(DragCall call) const { return AnswerDrag(call); }
};

class CQevHtmlView {
 public:
  CQevHtmlView() = default;
  virtual ~CQevHtmlView() = default;
  CQevHtmlView(const CQevHtmlView&) = delete;
  CQevHtmlView& operator=(const CQevHtmlView&) = delete;

  HostInfo OnGetHostInfo() const { return {20, m_hostFlags, 0}; }
  // The security manager of its site, for the service's two hosts.
  UrlActionAnswer ProcessUrlAction(const QUrl& url, std::uint32_t action, std::size_t policyBufferSize) const;
  // A page's message box, with the browser's standard caption (none when the
  // browser cannot tell it) replaced by the view's own. False: the browser
  // shows the box itself. The box's answer goes to `result`.
  virtual HostAnswer OnShowMessage(const QString& text, const QString& caption, platform::MbType type,
                                   const std::optional<QString>& standardCaption, int* result);

  const QString m_caption = QStringLiteral("QEV HTMLVIEW");
  const std::uint32_t m_hostFlags = kHostNo3dBorder | kHostTheme;
  CMyOleDropTarget m_dropTarget;
};

class CDemoView1 : public CQevHtmlView {
 public:
  // Where its initial update would go: the news page a pop-up built last.
  std::string InitialAddress() const;
  // Reachable from page scripts; does nothing with what it is given.
  bool SendCom(const QString& first, const QString& second) const;
};
