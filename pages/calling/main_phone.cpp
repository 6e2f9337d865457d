#include "pages/calling/main_phone.h"

#include "app/page_registry.h"
#include "pages/page_keys.h"
#include "platform/skin.h"
#include "resources/dialogs/dialogs.h"

CMainPhone::CMainPhone() : CDialog(resources::kDialog130) {}

CMainPhone::~CMainPhone() {
  if (g_pages.mainPhone == this) g_pages.mainPhone = nullptr;
}

bool CMainPhone::OnInitDialog() {
  platform::dsSkinWindow(this, platform::SKIN_DIALOG, "dialog_mainbank", 0);
  g_pages.mainPhone = this;
  g_pages.duofang = nullptr;
  g_pages.kefu = nullptr;
  return true;
}

bool CMainPhone::PreTranslateMessage(QKeyEvent& event) { return IsEscOrEnter(event); }
