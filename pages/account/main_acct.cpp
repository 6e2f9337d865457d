#include "pages/account/main_acct.h"

#include "app/page_registry.h"
#include "pages/page_keys.h"
#include "platform/skin.h"
#include "resources/dialogs/dialogs.h"

CMainAcct::CMainAcct() : CDialog(resources::kDialog135) {}

CMainAcct::~CMainAcct() {
  if (g_pages.mainAcct == this) g_pages.mainAcct = nullptr;
}

bool CMainAcct::OnInitDialog() {
  platform::dsSkinWindow(this, platform::SKIN_DIALOG, "dialog_mainbankacct", 0);
  g_pages.mainAcct = this;
  return true;
}

bool CMainAcct::PreTranslateMessage(QKeyEvent& event) { return IsEscOrEnter(event); }
