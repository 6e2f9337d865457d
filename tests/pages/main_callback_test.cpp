// The callback page in the main window, driven through its own controls; the
// service's replies are played in through the reply dispatcher.
#include "pages/calling/main_callback.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>

#include "app/reply_dispatcher.h"
#include "app/reply_windows.h"
#include "pages/calling/dial_rules.h"
#include "pages/main_window_ids.h"
#include "pages/page_registry.h"
#include "platform/toolkit/skin.h"
#include "resources/resource.h"
#include "session/database.h"
#include "session/session_state.h"
#include "tests/app/main_window_fixture.h"
#include "tests/support/call_record_rows.h"
#include "tests/support/user_input.h"

namespace {

using user_input::Click;
using user_input::Type;

// Fixture that opens the main window on the callback page and forgets the commands and sounds
// produced while opening, so each test sees only its own.
class CallbackPageTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    g_session.balance = 12.5f;
    // A bound mobile, so the own-number list has a real entry.
    g_session.boundPhone = "13800138000";
    CMain& main = OpenMain();
    ASSERT_TRUE(Click(main, IDC_MAIN_LEFT_CALLBACK));
    page_ = &main.m_mainCallback;
    ASSERT_TRUE(page_->isVisible());
    commands_.lines.clear();
    sounds_.played.clear();
  }

  // Types both numbers into the page's boxes and clicks start, as a user does; a failed click ends
  // the calling test.
  void Start(const QString& own, const QString& other) {
    Type(*page_->m_comboOwnNumber, own);
    Type(*page_->m_comboOtherNumber, other);
    ASSERT_TRUE(Click(*page_, IDC_CALLBACK_START));
  }

  // Plays a service reply in through the dispatcher, as if it had come from the service.
  static void Reply(const std::string& body) { DispatchServiceReply(body, OpenReplyWindows()); }

  QString Line(int id) const { return page_->ItemText(id); }
  // The hang-up and start buttons swap places, so a running callback shows the first and hides the
  // second.
  bool HangupShown() const {
    return page_->IsItemVisible(IDC_CALLBACK_HANGUP) && !page_->IsItemVisible(IDC_CALLBACK_START);
  }
  // 0 when nothing has played since the last clear.
  int LastSound() const { return sounds_.played.empty() ? 0 : sounds_.played.back().id; }

  // The call records as rows of these columns, in this order.
  static std::vector<std::string> Rows() {
    return CallRecordRows({"callphone", "username", "lx", "calldate", "recordname", "calltype"});
  }

  // Set in SetUp; the page belongs to the main window.
  CMainCallback* page_ = nullptr;
};

struct RefusedStart {
  const char* own;
  const char* other;
  float balance;
  const char* text;
};

// Each bad input, or too low a balance, is refused with its own text and the error sound, sends
// nothing, leaves the running callback's legs in the session and arms neither timer.
TEST_F(CallbackPageTest, ARefusedStartShowsItsTextAndLeavesTheRunningLegsAlone) {
  const RefusedStart cases[] = {
      {"", "02112345678", 12.5f, "您输入你的电话号码!"},
      {"1234567", "02112345678", 12.5f, "您输入的你的号码错误!"},
      {"0211234567a", "02112345678", 12.5f, "您输入的号码含有非数字!"},
      {"1391234567", "02112345678", 12.5f, "固定电话必须+区号!"},
      {"13912345678", "", 12.5f, "您输入对方电话号码!"},
      {"13912345678", "1234567", 12.5f, "您输入的号码格式错误!"},
      {"13912345678", "0211234567890123456", 12.5f, "您输入的号码错误!"},
      {"13912345678", "013912345678", 12.5f, "您的号码与对方号码不能相同!"},
      {"13912345678", "02112345678", 0.05f, "您的账户余额不足"},
  };
  // The legs of a callback that runs.
  g_session.callbackOwnNumber = "013900000001";
  g_session.callbackOtherNumber = "02100000002";
  for (const RefusedStart& c : cases) {
    SCOPED_TRACE(c.text);
    g_session.balance = c.balance;
    // Cleared for each case, so LastSound reports this case's sound.
    sounds_.played.clear();
    Start(QString::fromUtf8(c.own), QString::fromUtf8(c.other));
    EXPECT_EQ(Line(IDC_CALLBACK_MESSAGE), QString::fromUtf8(c.text));
    EXPECT_EQ(LastSound(), IDR_WAVE_ERROR);
    EXPECT_TRUE(commands_.lines.empty());
    EXPECT_EQ(g_session.callbackOwnNumber, "013900000001");
    EXPECT_EQ(g_session.callbackOtherNumber, "02100000002");
    EXPECT_FALSE(page_->IsTimerArmed(TIMER_CALLBACK_RESET));
    EXPECT_FALSE(page_->IsTimerArmed(TIMER_CALLBACK_DIAL_GUARD));
  }
  // Their reports still reach them.
  Reply("callbackstats,02100000002,progress,5");
  // The number matches the running callback's other leg.
  EXPECT_EQ(Line(IDC_CALLBACK_OTHER_STATUS), "正在震铃..");
}

// A mobile own number gets a leading 0 (13912345678 becomes 013912345678) while the landline is
// sent as typed. The reset timer is armed for 8 s and the dial guard for 10 s; a second start
// before the guard fires is refused, and after it fires a start is sent again.
TEST_F(CallbackPageTest, AStartSendsTheNormalisedNumbersAndGatesTheNextOne) {
  g_session.callbackCallId = "earlier";
  Start("13912345678", "02112345678");
  EXPECT_EQ(commands_.lines, std::vector<std::string>{"startcallback,u,p,013912345678,02112345678"});
  EXPECT_EQ(g_session.callbackOwnNumber, "013912345678");
  EXPECT_EQ(g_session.callbackOtherNumber, "02112345678");
  EXPECT_EQ(g_session.callbackCallId, "") << "an earlier call's id would hang up the wrong call";
  EXPECT_EQ(Line(IDC_CALLBACK_OWN_STATUS), "发起呼叫..");
  EXPECT_EQ(Line(IDC_CALLBACK_OWN_DURATION), "00:00:00");
  EXPECT_EQ(Line(IDC_CALLBACK_MESSAGE), "");
  EXPECT_EQ(LastSound(), IDR_WAVE_DIAL);
  EXPECT_EQ(page_->TimerInterval(TIMER_CALLBACK_RESET), 8000);
  EXPECT_EQ(page_->TimerInterval(TIMER_CALLBACK_DIAL_GUARD), 10000);
  EXPECT_FALSE(HangupShown()) << "the start button stays until the service accepts";

  ASSERT_TRUE(Click(*page_, IDC_CALLBACK_START));
  EXPECT_EQ(Line(IDC_CALLBACK_MESSAGE), "您拨打间隔过快,请稍后..");
  EXPECT_EQ(commands_.lines.size(), 1u);
  ASSERT_TRUE(page_->FireTimer(TIMER_CALLBACK_DIAL_GUARD));
  ASSERT_TRUE(Click(*page_, IDC_CALLBACK_START));
  EXPECT_EQ(commands_.lines.size(), 2u);
}

TEST_F(CallbackPageTest, ACallbackIsStartedAndHungUpFromTheKeyboard) {
  using user_input::PressKey;
  // Focus runs in this order; the clear-records link sits between the two number boxes.
  EXPECT_EQ(user_input::TabOrder(*page_, IDC_CALLBACK_OWN_NUMBER),
            (std::vector<int>{IDC_CALLBACK_OWN_NUMBER, IDC_CALLBACK_CLEAR_RECORDS, IDC_CALLBACK_OTHER_NUMBER,
                              IDC_CALLBACK_START, IDC_CALLBACK_MOBILE_HELP}))
      << "the title mark is no stop; the links are, in the template's order";
  Type(*page_->m_comboOwnNumber, "13912345678");
  // Two tabs pass the clear-records link and land on the other number's box.
  PressKey(Qt::Key_Tab);
  PressKey(Qt::Key_Tab);
  ASSERT_EQ(user_input::ControlIdOf(QApplication::focusWidget()), IDC_CALLBACK_OTHER_NUMBER);
  QTest::keyClicks(QApplication::focusWidget(), "02112345678");
  PressKey(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), page_->Item(IDC_CALLBACK_START));
  // Enter must not start the callback; Space on the focused button does.
  PressKey(Qt::Key_Return);
  EXPECT_TRUE(commands_.lines.empty()) << "Enter presses no button";
  PressKey(Qt::Key_Space);
  EXPECT_EQ(commands_.lines, std::vector<std::string>{"startcallback,u,p,013912345678,02112345678"});

  // The hang-up button takes the start button's place, and its focus.
  Reply("startcallback,starcall");
  ASSERT_EQ(QApplication::focusWidget(), page_->Item(IDC_CALLBACK_HANGUP));
  sounds_.played.clear();
  PressKey(Qt::Key_Space);
  EXPECT_EQ(LastSound(), IDR_WAVE_CLICK) << "Space pressed the hang-up button";
}

// Follows a callback from its first leg report to both legs' ends; every report matches a leg by
// its number.
TEST_F(CallbackPageTest, LegReportsShowTheLegsAndEachEndWritesItsRecord) {
  Start("13912345678", "02112345678");
  // Any report of a current leg means the callback runs, accepted or not.
  Reply("callbackstats,013912345678,progress,901");
  EXPECT_TRUE(HangupShown());
  EXPECT_FALSE(page_->IsTimerArmed(TIMER_CALLBACK_RESET));
  EXPECT_EQ(Line(IDC_CALLBACK_OWN_STATUS), "正在震铃..");
  EXPECT_EQ(g_session.callbackCallId, "901");
  Reply("callbackstats,013912345678,callanswer,901");
  EXPECT_EQ(Line(IDC_CALLBACK_OWN_STATUS), "正在通话..");
  // The talking timer ticks at 984 ms.
  EXPECT_EQ(page_->TimerInterval(TIMER_CALLBACK_OWN_TALKING), 984);
  // Moves the answer time back 3725 s, so the next tick shows 1 h 2 min 5 s, that is 01:02:05.
  g_session.callbackOwnStart -= 3725;
  const std::int64_t answeredAt = g_session.callbackOwnStart;
  Reply("callbackstats,013912345678,callanswer,901");
  EXPECT_EQ(g_session.callbackOwnStart, answeredAt) << "a repeated answer keeps the duration";
  ASSERT_TRUE(page_->FireTimer(TIMER_CALLBACK_OWN_TALKING));
  EXPECT_EQ(Line(IDC_CALLBACK_OWN_DURATION), "01:02:05");
  // This number is neither leg, so the report changes nothing.
  Reply("callbackstats,02199999999,calling,902");
  EXPECT_EQ(Line(IDC_CALLBACK_OTHER_STATUS), "") << "not a leg of this callback";
  Reply("callbackstats,02112345678,calling,902");
  EXPECT_EQ(Line(IDC_CALLBACK_OTHER_STATUS), "正在呼叫..");
  EXPECT_EQ(g_session.callbackCallId, "901") << "only the own leg names the call";

  // The other party is busy: its record, and the page is idle again.
  Reply("callbackstats,02112345678,endcall,902");
  EXPECT_FALSE(HangupShown());
  EXPECT_EQ(Line(IDC_CALLBACK_OWN_STATUS), "");
  EXPECT_FALSE(page_->IsTimerArmed(TIMER_CALLBACK_OWN_TALKING));
  EXPECT_EQ(g_session.callbackOtherNumber, "");
  // The own leg's end writes the two records: the other leg with lx 0 first, then the own leg with
  // lx 1, both dated now.
  Reply("callbackstats,013912345678,endcall,901");
  const std::string date = QDateTime::currentDateTime().toString("MM-dd HH:mm").toStdString();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"02112345678|alice|0|" + date + "|(null)|callback",
                                              "013912345678|alice|1|" + date + "|(null)|callback"}));
  // Index 1 holds the newest recent number on both the callback and the softphone boxes.
  EXPECT_EQ(page_->m_comboOtherNumber->itemText(1), "013912345678") << "recent numbers refreshed";
  EXPECT_EQ(main_->m_mainPhone.NumberBox()->itemText(1), "013912345678");
}

// A hang-up clicked before any report names the call plays the click sound and waits; the first
// own-leg report with id 903 sends the hang-up, later reports do not send it again, and a new
// click sends it with the same id.
TEST_F(CallbackPageTest, AHangUpBeforeTheServiceNamesTheCallIsSentWithItsId) {
  Start("13912345678", "02112345678");
  Reply("startcallback,starcall");
  ASSERT_TRUE(HangupShown());
  ASSERT_TRUE(Click(*page_, IDC_CALLBACK_HANGUP));
  EXPECT_EQ(LastSound(), IDR_WAVE_CLICK);
  EXPECT_EQ(commands_.lines.size(), 1u) << "no call to name yet";
  Reply("callbackstats,013912345678,calling,903");
  ASSERT_EQ(commands_.lines.size(), 2u);
  EXPECT_EQ(commands_.lines.back(), "callbackhangup,903");
  Reply("callbackstats,013912345678,progress,903");
  EXPECT_EQ(commands_.lines.size(), 2u) << "sent once";
  ASSERT_TRUE(Click(*page_, IDC_CALLBACK_HANGUP));
  EXPECT_EQ(commands_.lines.back(), "callbackhangup,903");
}

// Two start replies and no leg report: the message shows the second reply's failure, and firing
// the reset timer clears every line and restores the start button.
TEST_F(CallbackPageTest, WithoutAReportTheResetBringsThePageBack) {
  Start("13912345678", "02112345678");
  Reply("startcallback,starcall");
  Reply("startcallback,currcall");
  EXPECT_EQ(Line(IDC_CALLBACK_MESSAGE), "失败:账号已经在呼叫中");
  ASSERT_TRUE(page_->FireTimer(TIMER_CALLBACK_RESET));
  EXPECT_FALSE(page_->IsTimerArmed(TIMER_CALLBACK_RESET));
  EXPECT_FALSE(HangupShown());
  for (const int line : {IDC_CALLBACK_OWN_STATUS, IDC_CALLBACK_OWN_DURATION, IDC_CALLBACK_OTHER_STATUS,
                         IDC_CALLBACK_OTHER_DURATION, IDC_CALLBACK_MESSAGE}) {
    EXPECT_EQ(Line(line), "") << line;
  }
}

TEST_F(CallbackPageTest, TheOwnNumberListHoldsOnlyARealBoundMobile) {
  // Only the bound mobile is listed; "(null)" and the empty string give an empty list.
  for (const char* bound : {"(null)", "", "13800138000"}) {
    SCOPED_TRACE(bound);
    g_session.boundPhone = bound;
    Type(*page_->m_comboOwnNumber, "0215555");
    page_->RefreshOwnNumbers();
    // The test counts a bound number as real when it begins with 1.
    const bool real = *bound == '1';
    ASSERT_EQ(page_->m_comboOwnNumber->count(), real ? 1 : 0);
    if (real) {
      EXPECT_EQ(page_->m_comboOwnNumber->itemText(0), bound);
    }
    EXPECT_EQ(page_->m_comboOwnNumber->currentText(), "0215555") << "what is typed stays";
  }
}

// The other number's first entry opens the address page in callback mode and arms a 1 s timer;
// when it fires, the entry's text is cleared from the box and the timer stops.
TEST_F(CallbackPageTest, TheAddressBookEntrySwitchesPagesAndLeavesTheBox) {
  QComboBox& box = *page_->m_comboOtherNumber;
  ASSERT_EQ(box.itemText(0), QString::fromUtf8(kPickFromAddressBookEntry.data()));
  user_input::Choose(box, 0);
  EXPECT_EQ(g_session.addressBookMode, "callback");
  EXPECT_TRUE(main_->m_mainAddress.isVisible());
  EXPECT_FALSE(page_->isVisible());
  EXPECT_TRUE(main_->IsItemChecked(IDC_MAIN_LEFT_ADDRESS));
  EXPECT_FALSE(main_->IsItemChecked(IDC_MAIN_LEFT_CALLBACK));
  EXPECT_EQ(page_->TimerInterval(TIMER_CALLBACK_CLEAR_PICK), 1000);
  ASSERT_TRUE(page_->FireTimer(TIMER_CALLBACK_CLEAR_PICK));
  EXPECT_EQ(box.currentText(), "");
  EXPECT_FALSE(page_->IsTimerArmed(TIMER_CALLBACK_CLEAR_PICK));
}

TEST_F(CallbackPageTest, ClearingTheRecordsAsksFirstAndEmptiesTheRecentLists) {
  // Two records for alice and one for bob; each callphone begins with its user's name, so the rows
  // show whose is left.
  for (const char* user : {"alice", "alice", "bob"}) {
    g_db.ExecuteSql(
        "INSERT INTO usercdr(callphone,username,lx,calldate,calltype) VALUES(?,?,'1','01-01 "
        "10:00','soft')",
        {std::string(user) + "0210000", std::string(user)});
  }
  page_->RefreshRecentNumbers();
  Type(*page_->m_comboOtherNumber, "021");
  // Cancel first: the warning is shown once and no record goes.
  boxes_.answer = platform::IDCANCEL;
  ASSERT_TRUE(Click(*page_, IDC_CALLBACK_CLEAR_RECORDS));
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].caption, "警告");
  EXPECT_EQ(boxes_.shown[0].text, "您正要删除所有回拨电话对方号码记录,请确认!         ");
  EXPECT_EQ(boxes_.shown[0].type, platform::MbType::OkCancel);
  EXPECT_EQ(Rows().size(), 3u);

  // OK deletes only this user's records; bob's row stays.
  boxes_.answer = platform::IDOK;
  ASSERT_TRUE(Click(*page_, IDC_CALLBACK_CLEAR_RECORDS));
  ASSERT_EQ(Rows().size(), 1u);
  // Each row joins its columns with '|', so the first field, the callphone, begins with bob.
  EXPECT_EQ(Rows()[0].substr(0, 3), "bob");
  EXPECT_EQ(page_->m_comboOtherNumber->count(), 1);
  // The typed text survives the refreshed list.
  EXPECT_EQ(page_->m_comboOtherNumber->currentText(), "021");
  EXPECT_EQ(main_->m_mainPhone.NumberBox()->count(), 1);
}

TEST_F(CallbackPageTest, TheHelpLinkOpensTheMobilePage) {
  ASSERT_TRUE(Click(*page_, IDC_CALLBACK_MOBILE_HELP));
  ASSERT_EQ(browser_.opened.size(), 1u);
  EXPECT_EQ(browser_.opened[0].path(), "/mobile.php");
  // The address-book link stays hidden on this page.
  EXPECT_FALSE(page_->IsItemVisible(IDC_CALLBACK_ADDRESS_BOOK)) << "nothing shows the hidden link";
}

// Drives a running callback with both legs reported under the real skin and saves a grab of the
// window to the artifact folder; the skin is unloaded at the end.
TEST_F(CallbackPageTest, ScreenshotOfTheRunningCallback) {
  platform::dsLoadSkin(qEnvironmentVariable("KIVOLA_SOURCE_DIR") + "/resources/Skin", 0);
  Start("13912345678", "02112345678");
  Reply("startcallback,starcall");
  Reply("callbackstats,013912345678,callanswer,901");
  Reply("callbackstats,02112345678,progress,902");
  const QString folder = QStringLiteral(KIVOLA_ARTIFACT_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_TRUE(main_->grab().save(folder + "/callback_page.png"));
  platform::dsExitSkin();
}

}  // namespace
