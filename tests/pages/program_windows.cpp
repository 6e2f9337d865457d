/*
 * Builds the table of program windows that the program-wide tests walk through, along with helpers
 * to open and inspect them. Each case reaches its window the way a user does: by clicking a
 * left-bar tab through Page, or a control on the main window or on a page. The three-way pad is
 * the exception and is opened by calling its link's handler. A modeless pop-up is read from its
 * g_pages slot after the click. A modal dialog is visited from a zero-delay timer that fires
 * inside its own loop. OpenMainWithRows fills the session and lists first, ActingLinks gives a
 * visitor the links to try, and ExpectEveryWindowWithStaticsIn checks that no template with static
 * controls is left out.
 */
#include "tests/pages/program_windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <string>

#include "app/call_events.h"
#include "pages/account/bind.h"
#include "pages/account/info.h"
#include "pages/account/main_address.h"
#include "pages/account/main_sms.h"
#include "pages/calling/duofang.h"
#include "pages/calling/main_callback.h"
#include "pages/calling/main_meetm.h"
#include "pages/calling/main_phone.h"
#include "pages/calling/main_phone_ids.h"
#include "pages/calling/meetmd_add.h"
#include "pages/main_window_ids.h"
#include "pages/page_registry.h"
#include "resources/dialogs/dialogs.h"
#include "session/session_state.h"
#include "tests/support/user_input.h"

using platform::CDialog;
using platform::ControlKind;

namespace {

// Rows enough for two pages of a list.
constexpr int kTwoPages = 20;

// A pop-up its opener's control opens, visited and closed again.
template <class Popup>
void VisitPopup(Popup* const& slot, const std::function<void()>& open, const WindowVisit& visit) {
  // `slot` is a reference to the pointer, so the check below sees the value that the open call
  // stored rather than the null it held before.
  open();
  // An ASSERT in a void helper returns from this helper only, so the visit is skipped when the
  // pop-up never opened.
  ASSERT_NE(slot, nullptr) << "the pop-up opens";
  visit(*slot, nullptr);
  // The slot is read again after the visit, because the visit runs arbitrary code on the window,
  // before the pop-up is closed.
  if (slot) slot->close();
}

// Runs `open`, which runs a modal dialog, and visits the dialog in its loop.
void VisitModal(const std::function<void()>& open, const WindowVisit& visit) {
  bool ran = false;
  // The timer is queued before open() because open() blocks in the dialog's modal loop. A
  // zero-delay single shot then fires from inside that loop, while the dialog is the active modal
  // widget.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<CDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr) << "a modal dialog runs";
    ran = true;
    visit(*dialog, dialog);
    // Closing the dialog ends its modal loop, which lets open() return.
    dialog->close();
  });
  open();
  // `ran` stays false unless the timer reached a running modal dialog before open() returned.
  EXPECT_TRUE(ran);
}

}  // namespace

std::vector<int> ActingLinks(const CDialog& dialog) {
  std::vector<int> links;
  for (const platform::ControlSpec& control : dialog.Template().controls) {
    // A static counts as a link only when the dialog answers its id and it is visible now. A link
    // the template hides therefore appears only in states that show it.
    if (control.kind == ControlKind::Static && dialog.HandlesCommand(control.id) && dialog.IsItemVisible(control.id)) {
      links.push_back(control.id);
    }
  }
  return links;
}

void ProgramWindowsTest::OpenMainWithRows() {
  // An advert with its address: the advert line opens it.
  g_session.adItems[1] = "欢迎使用";
  g_session.adItems[6] = "http://127.0.0.1:9/advert";
  // With kTwoPages at 20, the contacts run from 13800001000 to 13800001019 and the records from
  // 02012345000 to 02012345019. That is enough for the Next clicks in Windows() to land on a
  // second page.
  for (int i = 0; i < kTwoPages; ++i) {
    AddContacts({{"联系人" + std::to_string(i), "1380000" + std::to_string(1000 + i)}});
    AddRecord("0201234" + std::to_string(5000 + i), "1", "soft");
  }
  // IDCANCEL answers every confirmation box shown while the main window opens and during the
  // visits.
  boxes_.answer = platform::IDCANCEL;
  OpenMain();
  // The first advert stays: the line shows one text all along.
  main_->FireTimer(TIMER_MAIN_AD_ROTATE);
  main_->KillTimer(TIMER_MAIN_AD_ROTATE);
}

void ProgramWindowsTest::ReportCall(int callId, sip::CallState state) {
  // The engine's entry is updated before the callback, so the new state is in place by the time
  // on_call_state is told the id.
  engine_->calls[callId].state = state;
  on_call_state(callId);
}

CDialog& ProgramWindowsTest::Page(int tab) {
  user_input::Click(*main_, tab);
  // The first visible page of the seven is returned. Clicking a tab is expected to show exactly
  // one of them.
  for (CDialog* page : {static_cast<CDialog*>(&main_->m_mainPhone), static_cast<CDialog*>(&main_->m_mainCallback),
                        static_cast<CDialog*>(&main_->m_mainMeetm), static_cast<CDialog*>(&main_->m_mainSms),
                        static_cast<CDialog*>(&main_->m_mainFax), static_cast<CDialog*>(&main_->m_mainAcct),
                        static_cast<CDialog*>(&main_->m_mainAddress)}) {
    if (page->isVisible()) return *page;
  }
  ADD_FAILURE() << "tab " << tab << " shows no page";
  // After recording a non-fatal failure, the main window is returned so the caller still holds a
  // dialog it can use.
  return *main_;
}

const std::vector<ProgramWindowsTest::WindowCase>& ProgramWindowsTest::Windows() {
  // The table is built once, on first call. The lambdas capture only tab ids, so the shared table
  // holds no fixture state and each call receives the fixture it runs on.
  static const std::vector<WindowCase> windows = [] {
    std::vector<WindowCase> rows = {
        {"main window with the softphone page",
         [](ProgramWindowsTest& t, const WindowVisit& visit) {
           t.Page(IDC_MAIN_LEFT_PHONE);
           visit(*t.main_, nullptr);
         }},
    };
    const std::pair<const char*, int> tabs[] = {
        {"softphone page", IDC_MAIN_LEFT_PHONE},   {"callback page", IDC_MAIN_LEFT_CALLBACK},
        {"conference page", IDC_MAIN_LEFT_MEETME}, {"call records", IDC_MAIN_LEFT_SMS},
        {"address book", IDC_MAIN_LEFT_ADDRESS},   {"top-up page", IDC_MAIN_LEFT_ACCT},
        {"SMS page", IDC_MAIN_LEFT_FAX},
    };
    for (const auto& [name, tab] : tabs) {
      rows.push_back({name, [tab](ProgramWindowsTest& t, const WindowVisit& visit) {
                        CDialog& page = t.Page(tab);
                        // A list on its second page has a page to go back to.
                        if (&page == &t.main_->m_mainSms) user_input::Click(page, IDC_RECORDS_NEXT);
                        if (&page == &t.main_->m_mainAddress) user_input::Click(page, IDC_ADDRESS_NEXT);
                        visit(page, nullptr);
                      }});
    }
    // During a call the softphone page shows the three-way link.
    rows.push_back({"softphone page during a call",
                    [](ProgramWindowsTest& t, const WindowVisit& visit) {
                      CDialog& page = t.Page(IDC_MAIN_LEFT_PHONE);
                      g_session.balance = 12.5f;
                      t.main_->m_mainPhone.NumberBox()->setEditText(QStringLiteral("02112345678"));
                      user_input::Click(page, IDC_PHONE_CALL);
                      // g_session.callId stays -1 when the click placed no call.
                      const int call = g_session.callId;
                      ASSERT_NE(call, -1) << "the call is placed";
                      t.ReportCall(call, sip::CallState::Confirmed);
                      ASSERT_TRUE(page.IsItemVisible(IDC_PHONE_THREE_WAY));
                      visit(page, nullptr);
                      // The call is ended after the visit so the fixture is not left with a call
                      // in progress.
                      t.ReportCall(call, sip::CallState::Disconnected);
                    },
                    {IDC_PHONE_THREE_WAY}});
    const std::vector<WindowCase> popups = {
        {"account information",
         [](ProgramWindowsTest& t, const WindowVisit& visit) {
           VisitPopup(
               g_pages.info, [&] { user_input::Click(*t.main_, IDC_MAIN_ACCOUNT_INFO); }, visit);
         }},
        {"mobile binding",
         [](ProgramWindowsTest& t, const WindowVisit& visit) {
           CDialog& page = t.Page(IDC_MAIN_LEFT_CALLBACK);
           VisitPopup(
               g_pages.bind, [&] { user_input::Click(page, IDC_CALLBACK_BIND_PHONE); }, visit);
         }},
        {"conference member",
         [](ProgramWindowsTest& t, const WindowVisit& visit) {
           CDialog& page = t.Page(IDC_MAIN_LEFT_MEETME);
           VisitPopup(
               g_pages.meetmdAdd, [&] { user_input::Click(page, IDC_MEETM_CALL_MEMBER); }, visit);
         }},
        {"three-way pad",
         [](ProgramWindowsTest& t, const WindowVisit& visit) {
           // Its link shows only during a call; the link's handler opens it.
           t.Page(IDC_MAIN_LEFT_PHONE);
           VisitPopup(
               g_pages.duofang, [&] { t.main_->m_mainPhone.OnStnClickedThreeWay(); }, visit);
         }},
        {"settings",
         [](ProgramWindowsTest& t, const WindowVisit& visit) {
           VisitModal([&] { user_input::Click(*t.main_, IDC_MAIN_SETTINGS); }, visit);
         }},
        {"add contact",
         [](ProgramWindowsTest& t, const WindowVisit& visit) {
           CDialog& page = t.Page(IDC_MAIN_LEFT_ADDRESS);
           VisitModal([&] { user_input::Click(page, IDC_ADDRESS_ADD); }, visit);
         }},
        {"find contact",
         [](ProgramWindowsTest& t, const WindowVisit& visit) {
           CDialog& page = t.Page(IDC_MAIN_LEFT_ADDRESS);
           VisitModal([&] { user_input::Click(page, IDC_ADDRESS_FIND); }, visit);
         }},
    };
    // The pop-up cases follow the tab cases, so the main window stays first.
    rows.insert(rows.end(), popups.begin(), popups.end());
    return rows;
  }();
  return windows;
}

void ProgramWindowsTest::ExpectEveryWindowWithStaticsIn(const std::vector<int>& dialogIds) {
  for (const platform::DialogTemplate* dialogTemplate : resources::AllDialogTemplates()) {
    const auto& controls = dialogTemplate->controls;
    // Templates without any static control have no links and are not required to appear among the
    // windows.
    const bool statics = std::any_of(controls.begin(), controls.end(), [](const platform::ControlSpec& control) {
      return control.kind == ControlKind::Static;
    });
    if (statics && dialogTemplate->id != resources::kDialog102.id) {
      // Each template id missing from dialogIds is reported as its own non-fatal failure, so a
      // single run lists every window left out.
      EXPECT_NE(std::find(dialogIds.begin(), dialogIds.end(), dialogTemplate->id), dialogIds.end())
          << "dialog " << dialogTemplate->id << " is not among the windows";
    }
  }
}
