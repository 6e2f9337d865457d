// The address book page inside the main window: paging, find, delete, and
// the hand-off of a contact by the address-book mode, clicked as a user
// clicks.
#include <QComboBox>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>

#include "app/main_window.h"
#include "pages/main_window_ids.h"
#include "pages/page_registry.h"
#include "pages/account/address_dialogs.h"
#include "pages/account/main_address.h"
#include "pages/account/main_fax.h"
#include "pages/calling/main_callback.h"
#include "pages/calling/main_meetm.h"
#include "pages/calling/main_phone.h"
#include "pages/calling/meetmd_add.h"
#include "session/database.h"
#include "session/session_state.h"
#include "tests/pages/account_pages_fixture.h"
#include "tests/support/ready_bound.h"

using kivola::test::kReadyMs;

namespace {

// Fixture for the address book page; it builds on the account-pages fixture and leaves the session
// with a positive balance before any test opens the window.
class MainAddressTest : public AccountPagesTest {
 protected:
  void SetUp() override {
    AccountPagesTest::SetUp();
    g_session.balance = 12.5f;
  }

  // Reuses the main window when one is already open, otherwise opens it, then clicks the left
  // bar's address entry so the page is shown and lists again; the returned page is a member of the
  // window, not a copy.
  CMainAddress& OpenBook() {
    CMain& main = main_ ? *main_ : OpenMain();
    ClickLeftBar(IDC_MAIN_LEFT_ADDRESS);
    return main.m_mainAddress;
  }

  // "c1" ... "cN", c1 first in, so cN lists first.
  static std::vector<Contact> Numbered(int count, const std::string& prefix = "c") {
    // Contact i gets the phone "138000000" followed by 10 + i, so c1 is 13800000011 and c15 is
    // 13800000025; each phone is unique and can be matched to its name.
    std::vector<Contact> contacts;
    for (int i = 1; i <= count; ++i) {
      contacts.push_back({prefix + std::to_string(i), "138000000" + std::to_string(10 + i)});
    }
    return contacts;
  }

  // Column 1 of each top-level row holds the name; column 0 carries the icon and column 2 the
  // phone, as the first test checks.
  static std::vector<std::string> ListedNames(CMainAddress& page) {
    std::vector<std::string> names;
    QTreeWidget* list = page.m_listContacts;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
      names.push_back(list->topLevelItem(row)->text(1).toStdString());
    }
    return names;
  }

  // Clicks the page's own control with that id, the way a user would.
  void Press(CMainAddress& page, int link) { Click(page.Item(link)); }

  // Dereferences main_, so it is only valid once OpenMain or OpenBook has run.
  bool Checked(int id) const { return main_->IsItemChecked(id); }
};

// Fifteen own contacts plus one of another user: the page shows the fourteen newest, c15 down to
// c2, and the count ignores the other user's row.
TEST_F(MainAddressTest, ListsTheNewestFourteenWithTheIconNameAndPhone) {
  AddContacts(Numbered(15));
  // Written by raw SQL under the username bob, so it must appear neither in the list nor in the
  // count.
  g_memDb.ExecuteSql("INSERT INTO address(name, phone, username) VALUES('x', '1', 'bob')");
  CMainAddress& page = OpenBook();
  ASSERT_EQ(ListedNames(page).size(), 14u);
  EXPECT_EQ(ListedNames(page).front(), "c15");
  EXPECT_EQ(ListedNames(page).back(), "c2");
  EXPECT_EQ(g_addressCount, 15) << "only the user's own contacts count";
  QTreeWidgetItem* first = page.m_listContacts->topLevelItem(0);
  EXPECT_FALSE(first->icon(0).isNull());
  // c15 is contact 15, whose phone is 13800000025 as Numbered derives it.
  EXPECT_EQ(first->text(2), "13800000025");
  EXPECT_EQ(g_addressRows[0].name, "c15");
  EXPECT_EQ(g_addressRows[0].phone, "13800000025");
  // Row indexes run from 0, so the fourteenth row carries index 13.
  EXPECT_EQ(g_addressRows[13].index, 13);
  EXPECT_EQ(page.m_listContacts->visualItemRect(first).height(), 25);
}

TEST_F(MainAddressTest, PagesForwardAndBackByFourteen) {
  struct Case {
    int contacts;
    const char* clicks;  // n next, p previous
    std::size_t rows;
    int start;
  };
  // Each case gives the book size, the clicks, the rows then listed and the page start. Next only
  // moves while start + 14 does not pass the count: 13 contacts stay at 0, 14 move to an empty
  // page at 14 and go no further, and 29 go 0, 14, 28 with one row left. Previous at 0 stays at 0.
  const Case cases[] = {
      {0, "n", 0, 0},   {0, "p", 0, 0},    {13, "n", 13, 0}, {14, "n", 0, 14},
      {14, "np", 14, 0}, {14, "nn", 0, 14}, {15, "n", 1, 14}, {29, "nn", 1, 28},
      {29, "nnp", 14, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.contacts) + " contacts, clicks " + c.clicks);
    // The cases share one table, so it is emptied first; this statement has no username filter and
    // removes every user's rows.
    g_memDb.ExecuteSql("DELETE FROM address");
    AddContacts(Numbered(c.contacts));
    CMainAddress& page = OpenBook();
    for (const char* click = c.clicks; *click; ++click) {
      Press(page, *click == 'n' ? IDC_ADDRESS_NEXT : IDC_ADDRESS_PREV);
    }
    EXPECT_EQ(ListedNames(page).size(), c.rows);
    EXPECT_EQ(g_addressPageStart, c.start);
    // Leaves the page so that the next case's OpenBook shows it afresh, which resets the start to
    // 0.
    ClickLeftBar(IDC_MAIN_LEFT_PHONE);
  }
}

TEST_F(MainAddressTest, ShowingThePageAgainStartsFromTheFirstPage) {
  AddContacts(Numbered(20));
  CMainAddress& page = OpenBook();
  Press(page, IDC_ADDRESS_NEXT);
  ASSERT_EQ(g_addressPageStart, 14);
  // Any other page will do; showing the address page again is what resets the paging.
  ClickLeftBar(IDC_MAIN_LEFT_SMS);
  ClickLeftBar(IDC_MAIN_LEFT_ADDRESS);
  EXPECT_EQ(g_addressPageStart, 0);
  EXPECT_EQ(ListedNames(page).front(), "c20");
}

// Ten numbered contacts, sixteen named 王五 and one 王五五: only the exact name matches, so the search
// finds 16, not 17.
TEST_F(MainAddressTest, FindListsExactNameMatchesFromTheFirstAndPagesWithinThem) {
  std::vector<Contact> book = Numbered(10);
  // Phones run 02012345000 to 02012345015, so the newest match, listed first, is 02012345015.
  for (int i = 0; i < 16; ++i) book.push_back({"王五", "0201234" + std::to_string(5000 + i)});
  book.push_back({"王五五", "02012349999"});
  AddContacts(book);
  CMainAddress& page = OpenBook();
  Press(page, IDC_ADDRESS_NEXT);  // a search from the second page still starts at the first

  ScriptedAddressDialogs dialogs;
  // The leading and trailing spaces are trimmed before the search, as the stored search text
  // shows.
  dialogs.findText = "  王五 ";
  Press(page, IDC_ADDRESS_FIND);
  EXPECT_EQ(g_addressSearchText, "王五");
  EXPECT_EQ(g_addressCount, 16);
  EXPECT_EQ(ListedNames(page), std::vector<std::string>(14, "王五"));
  EXPECT_EQ(page.m_listContacts->topLevelItem(0)->text(2), "02012345015");

  // The second page of the search holds the 16 - 14 = 2 remaining matches.
  Press(page, IDC_ADDRESS_NEXT);
  EXPECT_EQ(ListedNames(page), std::vector<std::string>(2, "王五")) << "the search's own rest";
  Press(page, IDC_ADDRESS_NEXT);
  EXPECT_EQ(g_addressPageStart, 14) << "16 - 14 is less than a page";
  Press(page, IDC_ADDRESS_PREV);
  EXPECT_EQ(ListedNames(page).size(), 14u);
  // Paging back within the search keeps the match count, not the book's.
  EXPECT_EQ(g_addressCount, 16);
}

// A blank entry or a closed dialog lists all three contacts and leaves no search running; any
// other text lists only its exact matches, possibly none.
TEST_F(MainAddressTest, AnEmptyOrMissingSearchListsTheWholeBookAndNoMatchEmptiesIt) {
  AddContacts(Numbered(3));
  CMainAddress& page = OpenBook();
  struct Case {
    std::optional<std::string> typed;  // none: the dialog closed without its button
    std::size_t rows;
    int count;
  };
  const Case cases[] = {{" \t ", 3, 3}, {std::nullopt, 3, 3}, {"nobody", 0, 0}, {"c2", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.value_or("(closed)"));
    // A fresh scripted dialog for each case, so one case's answer is never left over for the next.
    ScriptedAddressDialogs dialogs;
    dialogs.findText = c.typed;
    Press(page, IDC_ADDRESS_FIND);
    EXPECT_EQ(ListedNames(page).size(), c.rows);
    EXPECT_EQ(g_addressCount, c.count);
    // Only a non-blank search counts as a search: " \t " and the closed dialog both give false,
    // while "nobody" and "c2" give true.
    EXPECT_EQ(page.IsSearching(), c.typed && c.count < 3);
  }
}

TEST_F(MainAddressTest, AddRunsTheAddDialogAndListsAgain) {
  CMainAddress& page = OpenBook();
  ScriptedAddressDialogs dialogs;
  // The scripted add dialog inserts the contact itself; the page is expected to run it once and
  // then list again.
  dialogs.add = [] { InsertContact(g_memDb, "alice", {"新人", "13912345678"}); };
  Press(page, IDC_ADDRESS_ADD);
  EXPECT_EQ(dialogs.addRuns, 1);
  EXPECT_EQ(ListedNames(page), std::vector<std::string>{"新人"});
}

// Eighteen numbered contacts and sixteen 王五 make a book of 34. Each case searches first,
// optionally pages into the matches, then adds or deletes; afterwards the search is over and the
// whole book is listed from its first page.
TEST_F(MainAddressTest, AfterAnAddOrADeleteTheWholeBookIsListedAgain) {
  std::vector<Contact> book = Numbered(18);
  for (int i = 0; i < 16; ++i) book.push_back({"王五", "0201234" + std::to_string(5000 + i)});
  AddContacts(book);
  CMainAddress& page = OpenBook();
  struct Case {
    const char* action;   // "add" or "delete"
    bool searchPaged;     // the search's second page was shown
  };
  const Case cases[] = {{"delete", false}, {"delete", true}, {"add", false}, {"add", true}};
  // One book serves every case, so the expected total is carried from case to case: 33 and 32
  // after the deletes, then 33 and 34 after the adds.
  std::size_t total = book.size();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + (c.searchPaged ? ", on the search's second page" : ""));
    ScriptedAddressDialogs dialogs;
    dialogs.findText = "王五";
    // Captured by reference so the total only grows when the page actually runs the add dialog.
    dialogs.add = [&total] {
      InsertContact(g_memDb, "alice", {"新人", "13912345678"});
      ++total;
    };
    Press(page, IDC_ADDRESS_FIND);
    ASSERT_TRUE(page.IsSearching());
    if (c.searchPaged) Press(page, IDC_ADDRESS_NEXT);
    if (std::string(c.action) == "delete") {
      // Row 0 is always a 王五 match here, on the search's first or second page.
      ClickRow(page.m_listContacts, 0);
      Press(page, IDC_ADDRESS_DELETE);
      --total;
    } else {
      Press(page, IDC_ADDRESS_ADD);
    }
    EXPECT_FALSE(page.IsSearching());
    EXPECT_EQ(g_addressCount, static_cast<int>(total)) << "the count is the whole book's";
    EXPECT_EQ(g_addressPageStart, 0) << "the search's page start counted only its matches";
    const std::vector<std::string> names = ListedNames(page);
    ASSERT_EQ(names.size(), 14u);
    if (std::string(c.action) == "add") {
      // The new contact is the newest, so it lists first.
      EXPECT_EQ(names.front(), "新人");
    }
    // Next pages through the book, not the search.
    Press(page, IDC_ADDRESS_NEXT);
    // After the first delete the total is 33, so the second page holds min(33 - 14, 14) = 14 rows.
    EXPECT_EQ(ListedNames(page).size(), std::min<std::size_t>(total - 14, 14));
  }
}

// Deleting the one match ends the search and lists the other two newest first: 王五 was added after
// 张三.
TEST_F(MainAddressTest, TheOnlyMatchDeletedLeavesTheRestOfTheBookListed) {
  AddContacts({{"张三", "13800000001"}, {"李四", "13800000002"}, {"王五", "13800000003"}});
  CMainAddress& page = OpenBook();
  ScriptedAddressDialogs dialogs;
  dialogs.findText = "李四";
  Press(page, IDC_ADDRESS_FIND);
  ASSERT_EQ(ListedNames(page), std::vector<std::string>{"李四"});
  ClickRow(page.m_listContacts, 0);
  Press(page, IDC_ADDRESS_DELETE);
  EXPECT_EQ(ListedNames(page), (std::vector<std::string>{"王五", "张三"}));
  EXPECT_EQ(g_addressCount, 2);
}

// Twenty contacts: the first page holds c20 down to c7, so the second starts at c6; after deleting
// it the page stays at 14 and shows the five left.
TEST_F(MainAddressTest, OutsideASearchADeleteKeepsThePageItShows) {
  AddContacts(Numbered(20));
  CMainAddress& page = OpenBook();
  Press(page, IDC_ADDRESS_NEXT);
  ASSERT_EQ(ListedNames(page).front(), "c6");
  ClickRow(page.m_listContacts, 0);
  Press(page, IDC_ADDRESS_DELETE);
  EXPECT_EQ(g_addressPageStart, 14);
  EXPECT_EQ(ListedNames(page), (std::vector<std::string>{"c5", "c4", "c3", "c2", "c1"}));
}

TEST_F(MainAddressTest, DeleteRemovesTheRowAndSendsTheContactIntact) {
  // The book the window downloads when it opens; its last contact lists first.
  ASSERT_NO_FATAL_FAILURE(StartService(R"({"accounts": [{"username": "alice", "password": "pw", "sip_user": "u",
                   "sip_password": "p", "contacts": [{"name": "李四", "phone": "13800000002"},
                                                     {"name": "A&B's", "phone": "13800000001"}]}]})"));
  // Set to the password of the account the service was started with.
  g_session.loginPassword = "pw";
  CMainAddress& page = OpenBook();
  // Row 0 is A&B's, the downloaded book's last contact.
  ClickRow(page.m_listContacts, 0);
  Press(page, IDC_ADDRESS_DELETE);
  EXPECT_EQ(ListedNames(page), std::vector<std::string>{"李四"}) << "gone at once";
  EXPECT_EQ(StoredContacts(), (std::vector<Contact>{{"李四", "13800000002"}}));

  // Waits for the delete request in particular; any other request to the same path is skipped by
  // its cmd field.
  const auto sent = service_.WaitForHttpRequest([](const kivola::test::HttpRequest& r) {
    return r.path == "/service/getaddress.php" && r.fields.count("cmd") && r.fields.at("cmd") == "del";
  });
  ASSERT_TRUE(sent) << service_.Log();
  // The ampersand and the apostrophe reach the service as they were stored.
  EXPECT_EQ(sent->fields.at("addrname"), QByteArray("A&B's"));
  EXPECT_EQ(sent->fields.at("addrphone"), QByteArray("13800000001"));
  EXPECT_EQ(sent->fields.at("username"), QByteArray("alice"));
  // Lets the service's reply be handled, so an error box would have appeared by now.
  Settle();
  EXPECT_TRUE(boxes_.shown.empty()) << "the service took it";
}

// No service is started here, so the delete cannot reach it; the row still goes at once and the
// failure is reported afterwards.
TEST_F(MainAddressTest, ADeleteTheServiceNeverGotIsReported) {
  AddContacts({{"李四", "13800000002"}});
  CMainAddress& page = OpenBook();
  ClickRow(page.m_listContacts, 0);
  Press(page, IDC_ADDRESS_DELETE);
  EXPECT_TRUE(ListedNames(page).empty());
  // The box comes after the request fails, so the test waits for it rather than checking at once.
  ASSERT_TRUE(QTest::qWaitFor([this] { return !boxes_.shown.empty(); }, kReadyMs));
  EXPECT_EQ(boxes_.shown.back().text, "删除联系人失败:与服务器通信异常!");
}

// With nothing selected, delete and all three links refuse with a message box each: four boxes,
// delete's text first, then one shared prompt for the links, and nothing is deleted or left.
TEST_F(MainAddressTest, WithoutASelectionDeleteAndTheLinksSayWhy) {
  AddContacts(Numbered(2));
  CMainAddress& page = OpenBook();
  Press(page, IDC_ADDRESS_DELETE);
  // Sent as click notifications directly, since two of these links are hidden and cannot be
  // clicked.
  page.SendCommand(IDC_ADDRESS_SOFT_CALL, platform::Notify::Clicked);
  page.SendCommand(IDC_ADDRESS_CALLBACK_CALL, platform::Notify::Clicked);
  page.SendCommand(IDC_ADDRESS_MEETING_CALL, platform::Notify::Clicked);
  ASSERT_EQ(boxes_.shown.size(), 4u);
  EXPECT_EQ(boxes_.shown[0].text, "请选择要删除的记录!");
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(boxes_.shown[i].text, "提示:请选择记录!");
  EXPECT_EQ(StoredContacts().size(), 2u);
  EXPECT_TRUE(page.isVisible()) << "no hand-off happened";
}

TEST_F(MainAddressTest, ADoubleClickFromTheLeftBarCallsTheContactBySoftphone) {
  AddContacts({{"李四", "13800000002"}});
  CMainAddress& page = OpenBook();
  ASSERT_EQ(g_session.addressBookMode, "soft");
  // The third argument makes the click a double-click.
  ClickRow(page.m_listContacts, 0, true);
  CMainPhone& phone = main_->m_mainPhone;
  EXPECT_TRUE(phone.isVisible());
  EXPECT_FALSE(page.isVisible());
  EXPECT_TRUE(Checked(IDC_MAIN_LEFT_PHONE));
  EXPECT_FALSE(Checked(IDC_MAIN_LEFT_ADDRESS));
  EXPECT_EQ(phone.NumberBox()->currentText(), "13800000002");
  ASSERT_NE(g_session.callId, -1) << "the softphone page's own call action placed it";
  // The remote URI carries the number with a leading 0 added.
  EXPECT_EQ(engine_->calls[g_session.callId].remoteUri, "sip:013800000002@127.0.0.1:5060");
}

// The callback link only fills in the callback page's other number and starts nothing; the meeting
// link opens the conference page and its add-member pop-up with the number. Neither changes the
// address-book mode.
TEST_F(MainAddressTest, TheHiddenLinksHandToCallbackAndConference) {
  AddContacts({{"李四", "13800000002"}});
  CMainAddress& page = OpenBook();
  ClickRow(page.m_listContacts, 0);
  page.SendCommand(IDC_ADDRESS_CALLBACK_CALL, platform::Notify::Clicked);
  EXPECT_TRUE(main_->m_mainCallback.isVisible());
  EXPECT_TRUE(Checked(IDC_MAIN_LEFT_CALLBACK));
  EXPECT_FALSE(Checked(IDC_MAIN_LEFT_ADDRESS));
  auto* otherNumber = main_->m_mainCallback.Item<QComboBox>(IDC_CALLBACK_OTHER_NUMBER);
  ASSERT_NE(otherNumber, nullptr);
  EXPECT_EQ(otherNumber->currentText(), "13800000002") << "written into the other number's box";
  EXPECT_EQ(g_session.callbackOtherNumber, "") << "nothing is started";

  // The callback link left the address page, so it is shown again before the second link.
  ClickLeftBar(IDC_MAIN_LEFT_ADDRESS);
  ClickRow(page.m_listContacts, 0);
  page.SendCommand(IDC_ADDRESS_MEETING_CALL, platform::Notify::Clicked);
  EXPECT_TRUE(main_->m_mainMeetm.isVisible());
  EXPECT_TRUE(Checked(IDC_MAIN_LEFT_MEETME));
  CMeetmdAdd* popup = g_pages.meetmdAdd;
  ASSERT_NE(popup, nullptr) << "the conference page opened its add-member pop-up";
  EXPECT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->Item<QComboBox>(IDC_MEETMD_NUMBER)->currentText(), "13800000002");
  EXPECT_EQ(g_session.addressBookMode, "soft") << "the mode stays as it was";
}

// Opens the conference page's add-member pop-up first and types into it, then picks a contact in
// conference mode: a new pop-up replaces it and shows the picked number, not the typed text.
TEST_F(MainAddressTest, ADoubleClickInConferenceModeFillsAFreshAddMemberPopUp) {
  AddContacts({{"王五", "13800000003"}, {"李四", "13800000002"}});
  OpenMain();
  ClickLeftBar(IDC_MAIN_LEFT_MEETME);
  main_->m_mainMeetm.OnStnClickedCallMember();
  // A QPointer turns null if the pop-up is deleted, so the later comparison holds whether the
  // replaced pop-up was destroyed or only hidden.
  const QPointer<CMeetmdAdd> first = g_pages.meetmdAdd;
  ASSERT_NE(first, nullptr);
  first->Item<QComboBox>(IDC_MEETMD_NUMBER)->setEditText(QStringLiteral("typed"));

  // The pop-up's own pick from the address book sets the mode.
  g_session.addressBookMode = "meetme";
  // Shown directly rather than by the left bar, as the pop-up's pick would show it.
  ShowMainAddress();
  CMainAddress& page = main_->m_mainAddress;
  // Row 1 is 王五: it was added first, so it lists second.
  ClickRow(page.m_listContacts, 1, true);
  EXPECT_TRUE(main_->m_mainMeetm.isVisible());
  EXPECT_TRUE(Checked(IDC_MAIN_LEFT_MEETME));
  CMeetmdAdd* popup = g_pages.meetmdAdd;
  ASSERT_NE(popup, nullptr);
  EXPECT_NE(popup, first.data()) << "the open pop-up is replaced by a new one";
  EXPECT_EQ(popup->Item<QComboBox>(IDC_MEETMD_NUMBER)->currentText(), "13800000003");
}

// Choosing the fax recipient's first entry opens the address page in sms mode; a double-click
// brings the contact back as the recipient, and the clear-pick timer does not take it away.
TEST_F(MainAddressTest, InSmsModeTheContactBecomesTheRecipientAndStays) {
  AddContacts({{"李四", "13800000002"}});
  OpenMain();
  ClickLeftBar(IDC_MAIN_LEFT_FAX);
  CMainFax& fax = main_->m_mainFax;
  // The rest of this test goes by that entry's index, not its text.
  fax.m_comboRecipient->setCurrentIndex(0);  // "从通讯录选择号码..."
  fax.SendCommand(IDC_FAX_RECIPIENT, platform::Notify::SelChange);
  CMainAddress& page = main_->m_mainAddress;
  ASSERT_TRUE(page.isVisible());
  EXPECT_EQ(g_session.addressBookMode, "sms");
  EXPECT_TRUE(Checked(IDC_MAIN_LEFT_ADDRESS));

  ClickRow(page.m_listContacts, 0, true);
  EXPECT_TRUE(fax.isVisible());
  EXPECT_TRUE(Checked(IDC_MAIN_LEFT_FAX));
  EXPECT_EQ(fax.m_comboRecipient->currentText(), "13800000002");
  EXPECT_FALSE(fax.FireTimer(TIMER_FAX_CLEAR_PICK)) << "a picked number is not cleared away";
  EXPECT_EQ(fax.m_comboRecipient->currentText(), "13800000002");
}

TEST_F(MainAddressTest, InCallbackModeTheContactBecomesTheOtherNumberAndStays) {
  AddContacts({{"李四", "13800000002"}});
  OpenMain();
  ClickLeftBar(IDC_MAIN_LEFT_CALLBACK);
  CMainCallback& callback = main_->m_mainCallback;
  QComboBox* otherNumber = callback.m_comboOtherNumber;
  ASSERT_EQ(otherNumber->itemText(0), "从通讯录选择号码...");
  otherNumber->setCurrentIndex(0);
  callback.SendCommand(IDC_CALLBACK_OTHER_NUMBER, platform::Notify::SelChange);
  CMainAddress& page = main_->m_mainAddress;
  ASSERT_TRUE(page.isVisible());
  EXPECT_EQ(g_session.addressBookMode, "callback");
  ASSERT_TRUE(callback.IsTimerArmed(TIMER_CALLBACK_CLEAR_PICK));

  // Within the second the pick's entry stays in the box.
  ClickRow(page.m_listContacts, 0, true);
  EXPECT_TRUE(callback.isVisible());
  EXPECT_TRUE(Checked(IDC_MAIN_LEFT_CALLBACK));
  EXPECT_EQ(otherNumber->currentText(), "13800000002");
  EXPECT_FALSE(callback.FireTimer(TIMER_CALLBACK_CLEAR_PICK))
      << "a picked number is not cleared away";
  EXPECT_EQ(otherNumber->currentText(), "13800000002");
}

// While a call is in progress, with callId not -1, a double-click leaves the address page shown
// whatever the mode; with no call, an unknown mode also hands nothing on.
TEST_F(MainAddressTest, ADoubleClickDuringAnOutgoingCallDoesNothingInEveryMode) {
  AddContacts({{"李四", "13800000002"}});
  CMainAddress& page = OpenBook();
  g_session.callId = 7;
  for (const char* mode : {"soft", "callback", "meetme", "sms", "other"}) {
    SCOPED_TRACE(mode);
    g_session.addressBookMode = mode;
    ClickRow(page.m_listContacts, 0, true);
    EXPECT_TRUE(page.isVisible());
    EXPECT_TRUE(Checked(IDC_MAIN_LEFT_ADDRESS));
  }
  // -1 marks no call in progress, as the softphone test checks.
  g_session.callId = -1;
  g_session.addressBookMode = "other";
  ClickRow(page.m_listContacts, 0, true);
  EXPECT_TRUE(page.isVisible()) << "an unknown mode hands nothing on";
}

}  // namespace
