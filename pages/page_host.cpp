/*
 * Free functions that forward to the main window through g_pages.host, so callers need not check
 * whether it is open; each does nothing when the host is null.
 */
#include "pages/page_host.h"

#include "pages/page_registry.h"

namespace {

void ShowMainPage(MainPage page) {
  if (PageHost* host = g_pages.host) host->ShowPage(page);
}

}  // namespace

QWidget* MainWindow() {
  PageHost* host = g_pages.host;
  return host ? &host->Window() : nullptr;
}

void ShowMainAddress() { ShowMainPage(MainPage::Address); }
void ShowMainPhone() { ShowMainPage(MainPage::Phone); }
void ShowMainCallback() { ShowMainPage(MainPage::Callback); }
void ShowMainMeetm() { ShowMainPage(MainPage::Meetm); }
void ShowMainFax() { ShowMainPage(MainPage::Fax); }

void SelectLeftBarButton(int id) {
  if (PageHost* host = g_pages.host) host->CheckLeftBarButton(id);
}
