/*
 * Points a CBrowserControl at a WebBrowser, either one found in a dialog by its id or one made
 * under a parent, and passes navigation on to it.
 */
#include "web/browser_control.h"

#include "platform/toolkit/dialog.h"

void CBrowserControl::Bind(const platform::CDialog& dialog, int controlId) {
  control_ = dialog.Item<platform::WebBrowser>(controlId);
}

bool CBrowserControl::Create(const QString& windowName, bool visible, const QRect& rect,
                             QWidget* parent, int controlId) {
  if (!parent) return false;  // a control lives in a window
  // control_ is a QPointer, so once the parent deletes this browser, Control() returns null and
  // Navigate2 does nothing.
  auto* control = new platform::WebBrowser(parent);  // owned by its parent
  control->setObjectName(windowName);
  control->setProperty("controlId", controlId);
  control->setGeometry(rect);
  control->setVisible(visible);
  control_ = control;
  return true;
}

void CBrowserControl::Navigate2(const QString& url) {
  if (control_) control_->Navigate(url);
}
