// The main window's start, page frame, timers, adverts, tray and keys.
#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include "pages/main_window_ids.h"
#include "pages/page_registry.h"
#include "pages/calling/set_tools.h"
#include "resources/resource.h"
#include "session/database.h"
#include "session/session_state.h"
#include "tests/app/main_window_fixture.h"

namespace {

using platform::Notify;

// The window's seven pages in a fixed order. Tests filter this list to see which pages are shown.
std::vector<platform::CDialog*> Pages(CMain& main) {
  return {&main.m_mainPhone, &main.m_mainAcct, &main.m_mainCallback, &main.m_mainFax,
          &main.m_mainMeetm, &main.m_mainSms,  &main.m_mainAddress};
}

// Keeps the visible pages in the order of Pages. A result with a single element means exactly one
// page is shown.
std::vector<platform::CDialog*> VisiblePages(CMain& main) {
  std::vector<platform::CDialog*> visible;
  for (platform::CDialog* page : Pages(main)) {
    if (page->isVisible()) visible.push_back(page);
  }
  return visible;
}

// rfind(prefix, 0) can only match at position 0, so this counts the lines that start with prefix.
// Each bool adds 0 or 1.
int CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  int count = 0;
  for (const std::string& line : lines) count += line.rfind(prefix, 0) == 0;
  return count;
}

TEST_F(MainWindowTest, OpensOnTheSoftphonePageWithTheAccountLabels) {
  CMain& main = OpenMain();
  EXPECT_EQ(g_pages.main, &main);
  EXPECT_EQ(VisiblePages(main), std::vector<platform::CDialog*>{&main.m_mainPhone});
  EXPECT_TRUE(main.IsItemChecked(IDC_MAIN_LEFT_PHONE));
  EXPECT_EQ(g_session.addressBookMode, "soft");
  // The text is built from the sipUser "u" set in SetUp, just as the balance text below is built
  // from "12.50".
  EXPECT_EQ(main.ItemText(IDC_MAIN_NUMBER), QStringLiteral("号码: u"));
  EXPECT_EQ(main.ItemText(IDC_MAIN_BALANCE), QStringLiteral("余额: 12.50元"));
  EXPECT_EQ(main.ItemText(IDC_MAIN_PLAN), QStringLiteral("A01"));
  EXPECT_EQ(main.ItemText(IDC_MAIN_LOGIN_NAME), QStringLiteral("alice"));
  // No advert item is set in this test, so the advert label starts empty.
  EXPECT_TRUE(main.ItemText(IDC_MAIN_ADVERT).isEmpty());
  EXPECT_FALSE(main.IsItemVisible(IDC_MAIN_MARK));
  EXPECT_EQ(g_pages.mainPhone, &main.m_mainPhone);
  EXPECT_EQ(g_pages.mainCallback, &main.m_mainCallback);
  EXPECT_EQ(g_pages.mainMeetm, &main.m_mainMeetm);
  EXPECT_EQ(g_pages.mainFax, &main.m_mainFax);
  EXPECT_EQ(g_pages.mainAcct, &main.m_mainAcct);
  // The start-up sound must be the first sound played.
  ASSERT_FALSE(sounds_.played.empty());
  EXPECT_EQ(sounds_.played.front().id, IDR_WAVE_STARTUP);
  EXPECT_EQ(main.TimerInterval(TIMER_MAIN_AD_ROTATE), 3000);
  EXPECT_EQ(main.TimerInterval(TIMER_MAIN_GETADDR), 1000);
  EXPECT_EQ(main.TimerInterval(TIMER_MAIN_NEWS), 5000);
}

TEST_F(MainWindowTest, PagesAndMovedControlsStayInsideTheWindow) {
  CMain& main = OpenMain();
  const QRect client = main.rect();
  for (platform::CDialog* page : Pages(main)) {
    EXPECT_EQ(page->parentWidget(), &main);
    // Each page must be a child of the window and lie fully inside its client rectangle. A failure
    // names the page's class.
    EXPECT_TRUE(client.contains(page->geometry())) << page->metaObject()->className();
  }
  EXPECT_TRUE(client.contains(main.Item(IDC_MAIN_HIDE)->geometry()));
  EXPECT_TRUE(client.contains(main.Item(IDC_MAIN_LOGIN_NAME)->geometry()));
}

TEST_F(MainWindowTest, TheSettingsButtonRunsTheSettingsDialogUntilItCloses) {
  CMain& main = OpenMain();
  QString shown;
  // The settings dialog runs modally, so SendCommand returns only once the dialog closes. This
  // zero-delay timer runs inside that modal loop, finds the dialog as the active modal widget,
  // reads its title and closes it. If no such dialog appears, the title stays empty and the check
  // below fails.
  QTimer::singleShot(0, [&] {
    auto* settings = qobject_cast<CSetTools*>(QApplication::activeModalWidget());
    if (!settings) return;
    shown = settings->windowTitle();
    settings->close();  // the caption's close box
  });
  main.SendCommand(IDC_MAIN_SETTINGS, platform::Notify::Clicked);
  EXPECT_EQ(shown, "系统设置");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainWindowTest, GetaddrGoesOnceWithTheSipUserTwice) {
  CMain& main = OpenMain();
  EXPECT_EQ(CountPrefix(commands_.lines, "getaddr"), 0);
  // FireTimer returns true on the first firing and false on the second, which shows the timer
  // stops after it fires once.
  EXPECT_TRUE(main.FireTimer(TIMER_MAIN_GETADDR));
  EXPECT_FALSE(main.FireTimer(TIMER_MAIN_GETADDR));
  ASSERT_EQ(CountPrefix(commands_.lines, "getaddr"), 1);
  // The command carries the sip user, the password, then the user again, all taken from SetUp.
  EXPECT_NE(std::find(commands_.lines.begin(), commands_.lines.end(), "getaddr,u,p,u"),
            commands_.lines.end());
}

TEST_F(MainWindowTest, NewsPopUpIsAskedForOnce) {
  CMain& main = OpenMain();
  EXPECT_EQ(login_->newsRequests, 0);
  // The news timer also fires once only, and it asks the login window for the pop-up once.
  EXPECT_TRUE(main.FireTimer(TIMER_MAIN_NEWS));
  EXPECT_FALSE(main.FireTimer(TIMER_MAIN_NEWS));
  EXPECT_EQ(login_->newsRequests, 1);
}

TEST_F(MainWindowTest, AdvertsRotateOverTheFiveTextsWithEmptyOnes) {
  // Items 1 to 5 are the rotated texts. Item 0 and the address in item 6 are never shown.
  g_session.adItems = {"", "one", "", "three", "", "five", "http://a/1", "", "", "", ""};
  CMain& main = OpenMain();
  // Rotation starts at item 1, shows empty texts as they are, and wraps after item 5 back to item
  // 1. So seven firings give one, "", three, "", five, one, "".
  const QStringList expected = {"one", "", "three", "", "five", "one", ""};
  for (const QString& text : expected) {
    ASSERT_TRUE(main.FireTimer(TIMER_MAIN_AD_ROTATE));
    EXPECT_EQ(main.ItemText(IDC_MAIN_ADVERT), text);
  }
  EXPECT_TRUE(main.IsTimerArmed(TIMER_MAIN_AD_ROTATE));
}

TEST_F(MainWindowTest, AdvertClickOpensOnlyTheExactTextsWebAddress) {
  // Each text at index i is paired with the address at index i+5. "Top up" pairs with item 6,
  // "News" with 7, "Local" with the file address in 8, "Script" with the javascript address in 9,
  // and the empty item 5 with the empty item 10.
  g_session.adItems = {"",
                       "Top up",
                       "News",
                       "Local",
                       "Script",
                       "",
                       "http://ads.example/1",
                       "https://ads.example/2",
                       "file:///etc/passwd",
                       "javascript:alert(1)",
                       ""};
  struct Case {
    const char* shown;
    const char* opened;  // nullptr: nothing opens
  } const cases[] = {
      {"Top up", "http://ads.example/1"},
      {"News", "https://ads.example/2"},
      {"top up", nullptr},   // case matters
      {"Top up ", nullptr},  // so does a trailing blank
      {"Local", nullptr},    // not a web address
      {"Script", nullptr},
      {"", nullptr},  // matches empty text 5, whose address is empty
  };
  CMain& main = OpenMain();
  for (const Case& c : cases) {
    browser_.opened.clear();
    // The label's text is set directly rather than by the rotation timer, so each case chooses the
    // exact text that is matched.
    main.m_adText->setText(QString::fromUtf8(c.shown));
    main.SendCommand(IDC_MAIN_ADVERT, Notify::Clicked);
    if (c.opened) {
      ASSERT_EQ(browser_.opened.size(), 1u) << c.shown;
      EXPECT_EQ(browser_.opened.front(), QUrl(QString::fromUtf8(c.opened)));
    } else {
      EXPECT_TRUE(browser_.opened.empty()) << c.shown;
    }
  }
}

// Opening makes two tray calls. The first is an Add with no balloon text; the second is a Modify
// that carries the balloon. The tip, the balloon title and the 1000 ms timeout are the same in
// both calls.
TEST_F(MainWindowTest, TrayIconIsAddedThenShowsItsBalloonOnce) {
  OpenMain();
  const auto& calls = trays_.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].op, platform::RecordingTrayIcons::Op::Add);
  EXPECT_EQ(calls[1].op, platform::RecordingTrayIcons::Op::Modify);
  for (const auto& call : calls) {
    EXPECT_EQ(call.data.tip, QStringLiteral("Kivola多功能网络电话V4.0.1.0"));
    EXPECT_EQ(call.data.balloonTitle, QStringLiteral("Kivola多功能网络电话V4.0.1.0"));
    EXPECT_EQ(call.data.balloonTimeoutMs, 1000);
  }
  EXPECT_TRUE(calls[0].data.balloonText.isEmpty());
  EXPECT_EQ(calls[1].data.balloonText, QStringLiteral("Kivola多功能网络电话V3.0.1.1"));
  EXPECT_TRUE(trays_.IconPresent());
}

TEST_F(MainWindowTest, HiddenToTheTrayAndShownByALeftClick) {
  CMain& main = OpenMain();
  struct Case {
    QSystemTrayIcon::ActivationReason reason;
    // Trigger and DoubleClick bring the window back; Context and MiddleClick leave it hidden.
    bool shows;
  } const cases[] = {
      {QSystemTrayIcon::Trigger, true},
      {QSystemTrayIcon::DoubleClick, true},
      {QSystemTrayIcon::Context, false},
      {QSystemTrayIcon::MiddleClick, false},
  };
  for (const Case& c : cases) {
    main.SendCommand(IDC_MAIN_HIDE, Notify::Clicked);
    ASSERT_FALSE(main.isVisible());
    trays_.Activate(c.reason);
    EXPECT_EQ(main.isVisible(), c.shows) << c.reason;
    // The window is shown again so the next case starts from a visible window.
    main.show();
  }
}

// With no tray icon there would be nothing to click to bring a hidden window back. So the hide
// button minimises the window and leaves it visible instead.
TEST_F(MainWindowTest, WithoutATrayTheHideButtonMinimisesSoTheWindowCanComeBack) {
  CMain& main = OpenMain(/*trayAvailable=*/false);
  EXPECT_FALSE(main.IsTrayIconPresent());
  main.SendCommand(IDC_MAIN_HIDE, Notify::Clicked);
  EXPECT_TRUE(main.isVisible());
  EXPECT_TRUE(main.isMinimized());
}

TEST_F(MainWindowTest, LeftBarShowsOnePageAndSetsTheSoftphoneMode) {
  CMain& main = OpenMain();
  struct Case {
    int button;
    platform::CDialog* page;
  } const cases[] = {
      {IDC_MAIN_LEFT_CALLBACK, &main.m_mainCallback}, {IDC_MAIN_LEFT_MEETME, &main.m_mainMeetm},
      {IDC_MAIN_LEFT_SMS, &main.m_mainSms},           {IDC_MAIN_LEFT_FAX, &main.m_mainFax},
      {IDC_MAIN_LEFT_ACCT, &main.m_mainAcct},         {IDC_MAIN_LEFT_ADDRESS, &main.m_mainAddress},
      {IDC_MAIN_LEFT_PHONE, &main.m_mainPhone},
  };
  for (const Case& c : cases) {
    // The mode is set to "callback" before each click, so the check below shows that the click
    // itself sets "soft".
    g_session.addressBookMode = "callback";
    main.Item<QAbstractButton>(c.button)->click();
    EXPECT_EQ(VisiblePages(main), std::vector<platform::CDialog*>{c.page}) << c.button;
    EXPECT_EQ(g_session.addressBookMode, "soft");
    int checked = 0;
    // Exactly one of these seven ids may be checked: the clicked button.
    for (int id : {1008, 1009, 1010, 1011, 1012, 1017, 1019}) checked += main.IsItemChecked(id);
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(main.IsItemChecked(c.button));
  }
}

TEST_F(MainWindowTest, SwitchersShowOnePageAndLeaveMarksAndModeAlone) {
  CMain& main = OpenMain();
  struct Case {
    void (*switcher)();
    platform::CDialog* page;
  } const cases[] = {
      {ShowMainAddress, &main.m_mainAddress}, {ShowMainCallback, &main.m_mainCallback},
      {ShowMainMeetm, &main.m_mainMeetm},     {ShowMainFax, &main.m_mainFax},
      {ShowMainPhone, &main.m_mainPhone},
  };
  // The switchers must neither change this mode nor move the left bar's mark, which stays on the
  // phone button whatever page they show.
  g_session.addressBookMode = "meetme";
  for (const Case& c : cases) {
    c.switcher();
    EXPECT_EQ(VisiblePages(main), std::vector<platform::CDialog*>{c.page});
    EXPECT_EQ(g_session.addressBookMode, "meetme");
    EXPECT_TRUE(main.IsItemChecked(IDC_MAIN_LEFT_PHONE));
  }
}

TEST_F(MainWindowTest, StarRecordFolderBecomesACreatedRecordFolderAndIsStored) {
  // The parameters are bound to the "?" marks. A "*" folder becomes Record/ under the current
  // directory. That folder is created and written back to the row, and recordboot becomes the
  // session's record switch.
  ASSERT_TRUE(g_db.ExecuteSql("UPDATE recordpath SET pathstr=?, recordboot=? WHERE id=1", {"*", "1"}));
  OpenMain();
  const std::string expected = QDir::currentPath().toStdString() + "/Record/";
  EXPECT_EQ(g_session.recordFolder, expected);
  EXPECT_EQ(g_session.recordSwitch, "1");
  EXPECT_TRUE(QFileInfo(QString::fromStdString(expected)).isDir());
  EXPECT_EQ(Row1("recordpath", "pathstr"), expected);
}

TEST_F(MainWindowTest, OtherRecordFoldersAreUsedAsStored) {
  // The apostrophe in the path checks that the row still holds the stored text exactly after
  // opening. No Record folder is made for a folder that is not "*".
  const std::string stored = "/srv/calls/it's here/";
  ASSERT_TRUE(g_db.ExecuteSql("UPDATE recordpath SET pathstr=?, recordboot=? WHERE id=1", {stored, "0"}));
  OpenMain();
  EXPECT_EQ(g_session.recordFolder, stored);
  EXPECT_EQ(g_session.recordSwitch, "0");
  EXPECT_EQ(Row1("recordpath", "pathstr"), stored);
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Record")));
}

TEST_F(MainWindowTest, EscAndEnterDoNothing) {
  CMain& main = OpenMain();
  main.activateWindow();
  // Escape, Return and Enter are all sent to the active window. None may close it, reach the
  // login's close or show a box.
  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
    QTest::keyClick(&main, key);
    EXPECT_TRUE(main.isVisible());
  }
  EXPECT_EQ(login_->closes, 0);
  EXPECT_TRUE(boxes_.shown.empty());
}

}  // namespace
