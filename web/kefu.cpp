#include "web/kefu.h"

#include <QKeyEvent>

#include "platform/toolkit/skin.h"
#include "resources/dialogs/dialogs.h"
#include "session/web_pages.h"

CKefu::CKefu() : CDialog(resources::kDialog170) {}

void CKefu::DoDataExchange() { m_browser.Bind(*this, IDC_KEFU_BROWSER); }

bool CKefu::OnInitDialog() {
  DoDataExchange();
  platform::dsSkinWindow(this, platform::SKIN_DIALOG, "dialog_kefu", 0);
  // The page carries no user name and no token.
  m_browser.Navigate2(QString::fromStdString(WebPages::CustomerService()));
  return true;
}

// Esc would close the window; Enter goes on to the page.
bool CKefu::PreTranslateMessage(QKeyEvent& event) { return event.key() == Qt::Key_Escape; }
