#include "pages/calling/main_meetm.h"

#include "app/page_registry.h"
#include "pages/page_keys.h"
#include "platform/skin.h"
#include "resources/dialogs/dialogs.h"

CMainMeetm::CMainMeetm() : CDialog(resources::kDialog132) {}

CMainMeetm::~CMainMeetm() {
  if (g_pages.mainMeetm == this) g_pages.mainMeetm = nullptr;
}

bool CMainMeetm::OnInitDialog() {
  platform::dsSkinWindow(this, platform::SKIN_DIALOG, "dialog_mainbankkong", 0);
  g_pages.mainMeetm = this;
  g_pages.meetmdAdd = nullptr;
  return true;
}

bool CMainMeetm::PreTranslateMessage(QKeyEvent& event) { return IsEscOrEnter(event); }
