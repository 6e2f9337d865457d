/*
 * Closes the login window synchronously with WM_CLOSE, if it exists.
 */
#include "app/service_close.h"

#include "app/login_dialog.h"
#include "pages/page_registry.h"
#include "platform/toolkit/message_map.h"

void CloseByService() {
  if (CMyOrvsoftDlg* login = g_pages.loginDlg) login->SendMessage(platform::WM_CLOSE);
}
