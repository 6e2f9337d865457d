// The windows that the service's replies write into, as dialogs with their
// controls by id; null where the window is not open (what a reply does to a
// pop-up depends on its being open).
#pragma once

#include <functional>

namespace platform {
class CDialog;
}

struct ReplyWindows {
  platform::CDialog* login = nullptr;
  platform::CDialog* main = nullptr;
  platform::CDialog* phone = nullptr;      // softphone page
  platform::CDialog* callback = nullptr;   // callback page
  platform::CDialog* meetm = nullptr;      // conference page
  platform::CDialog* fax = nullptr;        // SMS page
  platform::CDialog* info = nullptr;       // account-information dialog
  platform::CDialog* bind = nullptr;       // mobile-binding dialog
  platform::CDialog* meetmeAdd = nullptr;  // conference add-member pop-up
  // The service's road to the end of the run.
  std::function<void()> closeByService;
};

// The windows of g_pages as they are now.
ReplyWindows OpenReplyWindows();
