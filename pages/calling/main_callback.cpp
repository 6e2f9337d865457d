#include "pages/calling/main_callback.h"

#include "app/page_registry.h"
#include "pages/page_keys.h"
#include "platform/skin.h"
#include "resources/dialogs/dialogs.h"

CMainCallback::CMainCallback() : CDialog(resources::kDialog131) {}

CMainCallback::~CMainCallback() {
  if (g_pages.mainCallback == this) g_pages.mainCallback = nullptr;
}

bool CMainCallback::OnInitDialog() {
  platform::dsSkinWindow(this, platform::SKIN_DIALOG, "dialog_mainbankcallback", 0);
  g_pages.mainCallback = this;
  return true;
}

bool CMainCallback::PreTranslateMessage(QKeyEvent& event) { return IsEscOrEnter(event); }

void CMainCallback::RefreshRecentNumbers() {
  // The page's number boxes arrive with its dialling; until then there is no
  // box to fill.
}
