// The windows that the service's replies write into, as dialogs with their
// controls by id; null where the window is not open. The pop-ups are told
// apart from their dialogs: a pop-up can be open while the reply code cannot
// reach its controls yet, and what a reply does depends on its being open.
#pragma once

#include <functional>

namespace platform {
class CDialog;
}

struct ReplyPopup {
  bool open = false;
  platform::CDialog* dialog = nullptr;  // its controls, when reachable
};

struct ReplyWindows {
  platform::CDialog* login = nullptr;
  platform::CDialog* main = nullptr;
  platform::CDialog* phone = nullptr;     // softphone page
  platform::CDialog* callback = nullptr;  // callback page
  platform::CDialog* meetm = nullptr;     // conference page
  platform::CDialog* fax = nullptr;       // SMS page
  ReplyPopup info;                        // account-information dialog
  ReplyPopup bind;                        // mobile-binding dialog
  ReplyPopup meetmeAdd;                   // conference add-member pop-up
  // The service's road to the end of the run.
  std::function<void()> closeByService;
};

// The windows of g_pages as they are now.
ReplyWindows OpenReplyWindows();
