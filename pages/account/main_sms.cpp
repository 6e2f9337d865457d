#include "pages/account/main_sms.h"

#include "pages/page_keys.h"
#include "platform/skin.h"
#include "resources/dialogs/dialogs.h"

CMainSms::CMainSms() : CDialog(resources::kDialog134) {}

CMainSms::~CMainSms() = default;

bool CMainSms::OnInitDialog() {
  platform::dsSkinWindow(this, platform::SKIN_DIALOG, "dialog_mainbankkong", 0);
  return true;
}

bool CMainSms::PreTranslateMessage(QKeyEvent& event) { return IsEscOrEnter(event); }
