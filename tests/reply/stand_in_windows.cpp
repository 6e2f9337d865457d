/*
 * Builds the windows that the reply tests dispatch into. Login, main and softphone use the
 * program's own templates; the other pages and pop-ups use small templates here that hold only the
 * controls the replies write. The constructor creates every window. All() hands out pointers to
 * all of them plus a close callback that counts into closeRoads, and ClearRecords() resets those
 * counters. The two message handlers record which private messages arrived and, for
 * WM_ADD_SIP_ACCOUNT, the session's SIP user at that moment.
 */
#include "tests/reply/stand_in_windows.h"

#include <array>

#include "app/private_messages.h"
#include "resources/dialogs/dialogs.h"
#include "session/session_state.h"

using platform::ControlKind;
using platform::ControlSpec;
using platform::DialogTemplate;

namespace {

constexpr std::array kCallbackControls = {
    ControlSpec{1002, ControlKind::PushButton, "", 10, 10, 40, 14, 0},
    ControlSpec{1003, ControlKind::PushButton, "", 10, 10, 40, 14, platform::kHidden},
    ControlSpec{1008, ControlKind::Static, "own status", 10, 30, 100, 8, 0},
    ControlSpec{1009, ControlKind::Static, "own duration", 10, 40, 100, 8, 0},
    ControlSpec{1015, ControlKind::Static, "", 10, 50, 100, 8, 0},
};
constexpr std::array kFaxControls = {
    ControlSpec{1004, ControlKind::ComboBox, "", 10, 10, 100, 60, 0},
    ControlSpec{1015, ControlKind::Static, "", 10, 30, 100, 8, 0},
};
constexpr std::array kMessageLineControls = {
    ControlSpec{1015, ControlKind::Static, "", 10, 10, 100, 8, 0},
};
constexpr std::array kInfoControls = {
    ControlSpec{1033, ControlKind::Static, "", 5, 5, 120, 8, 0},
    ControlSpec{1034, ControlKind::Static, "", 5, 15, 120, 8, 0},
    ControlSpec{1035, ControlKind::Static, "", 5, 25, 120, 8, 0},
    ControlSpec{1036, ControlKind::Static, "", 5, 35, 120, 8, 0},
    ControlSpec{1037, ControlKind::Static, "", 5, 45, 120, 8, 0},
    ControlSpec{1038, ControlKind::Static, "", 5, 55, 120, 8, 0},
    ControlSpec{1039, ControlKind::Static, "", 5, 65, 120, 8, 0},
    ControlSpec{1040, ControlKind::Static, "", 5, 75, 120, 8, 0},
    ControlSpec{1041, ControlKind::Static, "", 5, 85, 120, 8, 0},
};

const DialogTemplate kCallbackStandIn = {131, "", 137, 254, "MS Shell Dlg", 8, platform::kPopup, kCallbackControls};
// This template's control list is empty.
const DialogTemplate kConferenceStandIn = {132, "", 137, 254, "MS Shell Dlg", 8, platform::kPopup, {}};
const DialogTemplate kFaxStandIn = {133, "", 137, 254, "MS Shell Dlg", 8, platform::kPopup, kFaxControls};
const DialogTemplate kInfoStandIn = {166, "", 140, 100, "MS Shell Dlg", 8, platform::kPopup, kInfoControls};
const DialogTemplate kBindStandIn = {168, "", 140, 60, "MS Shell Dlg", 8, platform::kPopup, kMessageLineControls};
const DialogTemplate kMeetmeAddStandIn = {160, "", 140, 60, "MS Shell Dlg", 8, platform::kPopup, kMessageLineControls};

}  // namespace

long StandInWindow::OnNewsPopup() {
  messages.push_back(WM_SHOW_NEWS_POPUP);
  return 0;
}

// Copies g_session.sipUser when the message is handled, so a test can check the session was filled
// before the account was added.
long StandInWindow::OnAddSipAccount() {
  messages.push_back(WM_ADD_SIP_ACCOUNT);
  sipUserAtAddAccount = g_session.sipUser;
  return 0;
}

// The entry table is static, so the map returned from it stays valid after the call.
platform::MessageMap StandInWindow::GetMessageMap() const {
  static const platform::MessageMapEntry map[] = {
      platform::On(platform::Message(WM_SHOW_NEWS_POPUP), &StandInWindow::OnNewsPopup),
      platform::On(platform::Message(WM_ADD_SIP_ACCOUNT), &StandInWindow::OnAddSipAccount),
  };
  return map;
}

StandInWindows::StandInWindows()
    : login(resources::kDialog102),
      main(resources::kDialog129),
      phone(resources::kDialog130),
      callback(kCallbackStandIn),
      meetm(kConferenceStandIn),
      fax(kFaxStandIn),
      info(kInfoStandIn),
      bind(kBindStandIn),
      meetmeAdd(kMeetmeAddStandIn) {
  // Every window is created before any reply writes to its items.
  for (StandInWindow* window : {&login, &main, &phone, &callback, &meetm, &fax, &info, &bind, &meetmeAdd}) {
    window->Create(nullptr);
  }
  // Lines with something in them, so that emptying shows.
  for (const int line : {1024, 1025, 1026, 1030}) phone.SetItemText(line, "line");
}

ReplyWindows StandInWindows::All() {
  ReplyWindows windows;
  windows.login = &login;
  windows.main = &main;
  windows.phone = &phone;
  windows.callback = &callback;
  windows.meetm = &meetm;
  windows.fax = &fax;
  windows.info = &info;
  windows.bind = &bind;
  windows.meetmeAdd = &meetmeAdd;
  // The lambda captures this, so the returned ReplyWindows must not outlive this object.
  windows.closeByService = [this] { ++closeRoads; };
  return windows;
}

// Resets only the message lists, the close counts and closeRoads; item texts and
// sipUserAtAddAccount keep their values.
void StandInWindows::ClearRecords() {
  for (StandInWindow* window : {&login, &main, &phone, &callback, &meetm, &fax, &info, &bind, &meetmeAdd}) {
    window->messages.clear();
    window->closes = 0;
  }
  closeRoads = 0;
}
