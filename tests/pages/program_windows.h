// Every window and pop-up of the program with its links, opened as its
// opener opens it, for the tests that go through them all: the main window
// with its pages, and the pop-ups the main window and the pages open. The
// login window has a fixture of its own (tests/app/login_fixture.h).
#pragma once

#include <functional>
#include <vector>

#include "platform/toolkit/dialog.h"
#include "platform/toolkit/folders.h"
#include "sip/engine.h"
#include "tests/pages/account_pages_fixture.h"

class QWidget;

// Runs on an open window; `keepModal` is the window itself when it runs
// modally, null otherwise.
using WindowVisit = std::function<void(platform::CDialog& window, QWidget* keepModal)>;

// The links of `dialog` that its template shows and its message map answers,
// in the template's order.
std::vector<int> ActingLinks(const platform::CDialog& dialog);

class ProgramWindowsTest : public AccountPagesTest {
 protected:
  struct WindowCase {
    const char* name;
    // Opens the window as its opener does, visits it and closes it again.
    std::function<void(ProgramWindowsTest&, const WindowVisit&)> open;
    // The links its template hides that the window shows in this state.
    std::vector<int> shownHere = {};
  };
  // The windows, main window first.
  static const std::vector<WindowCase>& Windows();

  // Opens the main window over lists of two pages each and with an advert
  // shown; confirmations are declined, so what the lists hold stays.
  void OpenMainWithRows();

  // The page its left-bar tab shows, clicked.
  platform::CDialog& Page(int tab);
  // The engine reports the state of a call.
  void ReportCall(int callId, sip::CallState state);

  // Every template holding a static control belongs to one of the windows
  // or to the login window: a new window with links is among them.
  static void ExpectEveryWindowWithStaticsIn(const std::vector<int>& dialogIds);

  platform::RecordingFolderShell folders_;
};
