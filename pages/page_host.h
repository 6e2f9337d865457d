// What the pages need of the window that holds them (the main window): its
// place on the screen, its page switchers, its left bar, and the two pages
// other windows refresh. The main window implements it and sets itself as
// g_pages.host; the pages never know the main window's own class.
#pragma once

class QWidget;
class CMainAddress;
class CMainSms;

// The pages the other pages send the user to.
enum class MainPage { Phone, Callback, Meetm, Fax, Address };

class PageHost {
 public:
  virtual ~PageHost() = default;
  // The window itself: pop-ups open beside it, dialogs are owned by it.
  virtual QWidget& Window() = 0;
  // Shows `page` and hides the other pages.
  virtual void ShowPage(MainPage page) = 0;
  // Checks left-bar button `id` (main_window_ids.h) and clears the six others.
  virtual void CheckLeftBarButton(int id) = 0;
  // The call-record list and the address book.
  virtual CMainSms& CallRecordsPage() = 0;
  virtual CMainAddress& AddressPage() = 0;
};

// The host's window while the main window exists, else null.
QWidget* MainWindow();

// Page switchers for the pages that send the user elsewhere; nothing while
// the main window is not open. They only show the page; the caller sets the
// left-bar check marks and the address-book mode.
void ShowMainAddress();
void ShowMainPhone();
void ShowMainCallback();
void ShowMainMeetm();
void ShowMainFax();

// Checks the main window's left-bar button `id` and clears the six others,
// as a page does that switches pages on the user's behalf.
void SelectLeftBarButton(int id);
