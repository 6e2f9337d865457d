#include "pages/account/main_fax.h"

#include "app/page_registry.h"
#include "pages/page_keys.h"
#include "platform/skin.h"
#include "resources/dialogs/dialogs.h"

CMainFax::CMainFax() : CDialog(resources::kDialog133) {}

CMainFax::~CMainFax() {
  if (g_pages.mainFax == this) g_pages.mainFax = nullptr;
}

bool CMainFax::OnInitDialog() {
  platform::dsSkinWindow(this, platform::SKIN_DIALOG, "dialog_mainbankkong", 0);
  g_pages.mainFax = this;
  return true;
}

bool CMainFax::PreTranslateMessage(QKeyEvent& event) { return IsEscOrEnter(event); }
