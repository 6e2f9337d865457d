// CBrowserControl: the program's handle on an embedded web browser control.
// The dialogs that show a page carry the control in their template (control
// 1034) and bind their CBrowserControl to it when they initialise; Create
// makes one in a window of one's choosing instead. The hosts only ever
// navigate it: they read no result and handle none of its events.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>

#include "platform/web/web_browser.h"

namespace platform {
class CDialog;
}

class CBrowserControl {
 public:
  // Binds the control with this id of the dialog's template.
  void Bind(const platform::CDialog& dialog, int controlId);
  // Makes a control of its own in `parent`, at `rect`, shown when `visible`,
  // known to its parent by `controlId`; `windowName` names the window.
  // True when the control exists.
  bool Create(const QString& windowName, bool visible, const QRect& rect, QWidget* parent,
              int controlId);

  // Hands the control the address as it is; the page loads afterwards. With
  // no control bound, nothing happens.
  void Navigate2(const QString& url);

  platform::WebBrowser* Control() const { return control_; }

 private:
  QPointer<platform::WebBrowser> control_;
};
