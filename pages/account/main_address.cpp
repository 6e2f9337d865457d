#include "pages/account/main_address.h"

#include "pages/page_keys.h"
#include "platform/skin.h"
#include "resources/dialogs/dialogs.h"

CMainAddress::CMainAddress() : CDialog(resources::kDialog157) {}

CMainAddress::~CMainAddress() = default;

bool CMainAddress::OnInitDialog() {
  platform::dsSkinWindow(this, platform::SKIN_DIALOG, "dialog_mainbankkong", 0);
  return true;
}

bool CMainAddress::PreTranslateMessage(QKeyEvent& event) { return IsEscOrEnter(event); }
