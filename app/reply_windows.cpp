/*
 * Builds one dispatch's view of the reply targets from g_pages. Each field copies a registry slot,
 * so a window that is not open stays null and the handlers skip it. The snapshot is taken again
 * for every accepted reply.
 */
#include "app/reply_windows.h"

#include "app/login_dialog.h"
#include "app/main_window.h"
#include "pages/page_registry.h"
#include "app/service_close.h"
#include "pages/account/bind.h"
#include "pages/account/info.h"
#include "pages/account/main_fax.h"
#include "pages/calling/main_callback.h"
#include "pages/calling/main_meetm.h"
#include "pages/calling/main_phone.h"
#include "pages/calling/meetmd_add.h"

ReplyWindows OpenReplyWindows() {
  ReplyWindows windows;
  windows.login = g_pages.loginDlg;
  windows.main = g_pages.main;
  windows.phone = g_pages.mainPhone;
  windows.callback = g_pages.mainCallback;
  windows.meetm = g_pages.mainMeetm;
  windows.fax = g_pages.mainFax;
  windows.info = g_pages.info;
  // The binding dialog stays in its slot after it closed.
  windows.bind = g_pages.bind && g_pages.bind->IsOpen() ? g_pages.bind : nullptr;
  windows.meetmeAdd = g_pages.meetmdAdd;
  // The notice handler posts this to the event loop instead of calling it at once.
  windows.closeByService = CloseByService;
  return windows;
}
