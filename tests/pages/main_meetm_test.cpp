// The conference page, its member table and the add-member pop-up in the
// main window, driven through their own controls; the service's reports are
// played in through the reply dispatcher.
#include "pages/calling/main_meetm.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QHeaderView>
#include <QPointer>
#include <QTreeWidget>
#include <QUrlQuery>

#include "pages/main_window_ids.h"
#include "pages/page_registry.h"
#include "app/reply_dispatcher.h"
#include "app/reply_windows.h"
#include "pages/calling/dial_rules.h"
#include "pages/calling/meeting_members.h"
#include "pages/calling/meetmd_add.h"
#include "platform/toolkit/skin.h"
#include "resources/resource.h"
#include "session/database.h"
#include "session/md5.h"
#include "session/session_state.h"
#include "tests/app/main_window_fixture.h"
#include "tests/support/call_record_rows.h"
#include "tests/support/user_input.h"

namespace {

using user_input::Click;
using user_input::ClickRow;
using user_input::Type;

// Third column of a row with no member; a full idle row reads "会议成员||" followed by this text.
constexpr const char* kIdle = "[ 空 闲 ]";

// A member command's link, the line it sends and how the rows look after it.
struct CommandCase {
  int link;
  const char* line;
  const char* style;
  const char* mark;
};

// Each test starts on the conference page of a fresh main window. The command and sound recordings
// are emptied, so only the test's own entries are seen.
class ConferencePageTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // A positive balance. The pop-up test lowers it to 0.05 to get the balance refusal, then
    // restores this value so calls go out again.
    g_session.balance = 12.5f;
    CMain& main = OpenMain();
    ASSERT_TRUE(Click(main, IDC_MAIN_LEFT_MEETME));
    page_ = &main.m_mainMeetm;
    list_ = page_->m_listMembers;
    commands_.lines.clear();
    sounds_.played.clear();
  }

  // Plays one service line through the reply dispatcher to the reply windows, the same way a
  // report from the service arrives.
  static void Reply(const std::string& body) { DispatchServiceReply(body, OpenReplyWindows()); }

  // A member the service calls in and who answers.
  static void Join(const std::string& number, const std::string& id) {
    // Calling, then ringing, then answered, so the member ends connected with the speaking mark.
    for (const char* state : {"calling", "progress", "callanswer"}) {
      Reply("meetmestats," + number + "," + state + "," + id);
    }
  }

  // The row as the list shows it: its cells and its style's colour.
  std::string Row(int row) const {
    // Cells joined with "|": number, mark, state.
    const QTreeWidgetItem* item = list_->topLevelItem(row);
    return (item->text(0) + "|" + item->text(1) + "|" + item->text(2)).toStdString();
  }
  QColor RowColour(int row) const { return list_->topLevelItem(row)->background(0).color(); }
  // Applies the named style to a throwaway one-row list and reads back its background. Rows are
  // compared with whatever colour the style gives, not with fixed values.
  static QColor StyleColour(const char* style) {
    QTreeWidget probe;
    probe.setColumnCount(1);
    new QTreeWidgetItem(&probe);
    platform::dsSetItemStyle(&probe, 0, 0, style, 0);
    return probe.topLevelItem(0)->background(0).color();
  }

  // Returns null when the link could not be clicked; otherwise returns the pop-up as registered in
  // the page registry.
  CMeetmdAdd* OpenPopup() {
    if (!Click(*page_, IDC_MEETM_CALL_MEMBER)) return nullptr;
    return g_pages.meetmdAdd;
  }

  // Types a number into the pop-up and presses its call button.
  void CallMember(CMeetmdAdd& popup, const QString& number) {
    Type(*popup.m_comboNumber, number);
    ASSERT_TRUE(Click(popup, IDC_MEETMD_CALL));
  }

  // Call records with these columns joined by "|", in the order they were written; a record with
  // no file shows "(null)".
  static std::vector<std::string> Rows() {
    return CallRecordRows({"callphone", "lx", "calltype", "recordname"});
  }

  bool Played(int id) const { return sounds_.HasPlayed(id); }

  CMainMeetm* page_ = nullptr;
  QTreeWidget* list_ = nullptr;
};

TEST_F(ConferencePageTest, TheListShowsThirteenIdleRows) {
  // Thirteen rows, although only twelve are ever filled; the full-table test shows that row 12
  // stays idle.
  ASSERT_EQ(list_->topLevelItemCount(), 13);
  EXPECT_TRUE(list_->isHeaderHidden());
  EXPECT_EQ(list_->columnWidth(0), 90);
  EXPECT_EQ(list_->columnWidth(1), 39);
  EXPECT_EQ(list_->columnWidth(2), 68);
  EXPECT_EQ(list_->visualItemRect(list_->topLevelItem(1)).height(), 25);
  // Each row starts idle, and g_meetingMembers keeps each entry's index equal to its row.
  for (int row = 0; row < 13; ++row) {
    EXPECT_EQ(Row(row), std::string("会议成员||") + kIdle) << row;
    EXPECT_EQ(g_meetingMembers[static_cast<std::size_t>(row)].index, row);
  }
  // Rows never used keep the plain "column" style; a row freed by an end report takes "column4"
  // instead.
  EXPECT_EQ(RowColour(0), StyleColour("column"));
  EXPECT_EQ(g_pages.mainMeetm, page_);
  EXPECT_EQ(g_pages.meetmdAdd, nullptr);
}

TEST_F(ConferencePageTest, MemberReportsFollowTheTableRules) {
  Reply("meetmestats,02110000001,calling,m1");
  EXPECT_EQ(Row(0), "02110000001||[ 呼 叫 ]");
  EXPECT_EQ(RowColour(0), StyleColour("column1"));
  Reply("meetmestats,02110000001,progress,m1");
  EXPECT_EQ(Row(0), "02110000001||[ 震 铃 ]");
  EXPECT_EQ(RowColour(0), StyleColour("column2"));
  // A second calling report for a listed number, while a row is still free, neither changes its
  // row nor adds the number to another row.
  Reply("meetmestats,02110000001,calling,m1-again");
  EXPECT_EQ(Row(0), "02110000001||[ 震 铃 ]") << "a listed number is ignored while a row is free";
  EXPECT_EQ(Row(1), std::string("会议成员||") + kIdle);
  Reply("meetmestats,02110000001,callanswer,m1");
  EXPECT_EQ(Row(0), "02110000001|发言|[ 接 通 ]");
  EXPECT_EQ(RowColour(0), StyleColour("column1"));

  // Unknown numbers are tried only with the non-calling states, because a calling report for a new
  // number would add it.
  Reply("meetmestats,02110000002,calling,m2");
  for (const char* word : {"progress", "callanswer", "endcall"}) {
    Reply(std::string("meetmestats,02199999999,") + word + ",x");
  }
  EXPECT_EQ(Row(2), std::string("会议成员||") + kIdle) << "an unknown member changes nothing";

  // The table is kept while another page is shown.
  ASSERT_TRUE(Click(*main_, IDC_MAIN_LEFT_PHONE));
  ASSERT_FALSE(page_->isVisible());
  Reply("meetmestats,02110000002,endcall,m2");
  Reply("meetmestats,02110000001,endcall,m1");
  EXPECT_EQ(Row(0), std::string("会议成员||") + kIdle);
  EXPECT_EQ(RowColour(0), StyleColour("column4"));
  EXPECT_EQ(g_meetingMembers[0].number, "");
  EXPECT_EQ(g_meetingMembers[0].memberId, "");
  // Records are written in the order the members ended. lx is 0 for m2, which was only called, and
  // 1 for m1, which answered.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"02110000002|0|meetme|(null)",
                                              "02110000001|1|meetme|(null)"}));
}

TEST_F(ConferencePageTest, AFullTableTakesNoNewMemberAndRowTwelveStaysIdle) {
  // Twelve members, numbered 021100000110 to 021100000121, fill rows 0 to 11.
  for (int n = 0; n < 12; ++n) Join("0211000001" + std::to_string(10 + n), "m" + std::to_string(n));
  Reply("meetmestats,02120000000,calling,new");
  for (int row = 0; row < 12; ++row)
    EXPECT_NE(Row(row).find("0211000001"), std::string::npos) << row;
  EXPECT_EQ(Row(12), std::string("会议成员||") + kIdle);
  // A listed number with no free row is called again under its new id.
  Reply("meetmestats,021100000115,calling,m5-again");
  EXPECT_EQ(Row(5), "021100000115||[ 呼 叫 ]");
  EXPECT_EQ(g_meetingMembers[5].memberId, "m5-again");

  // Mute-all leaves the never-used row 12 exactly as it started.
  ASSERT_TRUE(Click(*page_, IDC_MEETM_MUTE_ALL));
  EXPECT_EQ(Row(12), std::string("会议成员||") + kIdle);
  EXPECT_EQ(RowColour(12), StyleColour("column"));
}

TEST_F(ConferencePageTest, CommandsOnOneMemberNeedASelectedMember) {
  Join("02110000001", "m1");
  Join("02110000002", "m2");
  // With nothing selected, each of the four links shows one message box asking for a member.
  for (const int link : {IDC_MEETM_MUTE_MEMBER, IDC_MEETM_WAIT_MEMBER, IDC_MEETM_SPEAK_MEMBER,
                         IDC_MEETM_RESUME_MEMBER}) {
    boxes_.shown.clear();
    ASSERT_TRUE(Click(*page_, link));
    ASSERT_EQ(boxes_.shown.size(), 1u) << link;
    EXPECT_EQ(boxes_.shown[0].text, "请选择要操作的会议成员!");
  }
  // Hang-up shows no box and sends nothing; it only plays the click sound.
  ASSERT_TRUE(Click(*page_, IDC_MEETM_HANGUP_MEMBER));
  EXPECT_TRUE(commands_.lines.empty());
  EXPECT_TRUE(Played(IDR_WAVE_CLICK)) << "hang up clicks even with nothing selected";

  sounds_.played.clear();
  // With an idle row selected, commands do nothing at all: no box, no sound, no line.
  ClickRow(*list_, 4);  // an idle row
  for (const int link : {IDC_MEETM_MUTE_MEMBER, IDC_MEETM_SPEAK_MEMBER})
    ASSERT_TRUE(Click(*page_, link));
  EXPECT_TRUE(commands_.lines.empty());
  EXPECT_TRUE(sounds_.played.empty());

  // Every case acts on m1 in row 0. Mute and wait share column3; speak and resume both leave the
  // speaking mark with column2.
  const CommandCase cases[] = {
      {IDC_MEETM_MUTE_MEMBER, "meetmenoaudio,m1", "column3", "禁言"},
      {IDC_MEETM_WAIT_MEMBER, "meetmenowait,m1", "column3", "等待"},
      {IDC_MEETM_SPEAK_MEMBER, "meetmeaudio,m1", "column2", "发言"},
      {IDC_MEETM_RESUME_MEMBER, "meetmewait,m1", "column2", "发言"},
  };
  ClickRow(*list_, 1);
  // Row 1 was clicked first, yet m1 in row 0 is the one acted on, and row 1 is left untouched.
  ClickRow(*list_, 0, Qt::ControlModifier);  // two selected: the first in row order counts
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(Click(*page_, c.link));
    EXPECT_EQ(commands_.lines.back(), c.line);
    EXPECT_EQ(Row(0), std::string("02110000001|") + c.mark + "|[ 接 通 ]");
    EXPECT_EQ(RowColour(0), StyleColour(c.style));
    EXPECT_EQ(Row(1), "02110000002|发言|[ 接 通 ]");
  }
  // The hang-up command goes out, but the row changes only when the service reports the end.
  ASSERT_TRUE(Click(*page_, IDC_MEETM_HANGUP_MEMBER));
  EXPECT_EQ(commands_.lines.back(), "meetmehangup,m1");
  EXPECT_EQ(Row(0), "02110000001|发言|[ 接 通 ]") << "the row waits for the service's report";
}

TEST_F(ConferencePageTest, CommandsOnEverybodyNameTheFirstMemberListed) {
  // Commands on everybody name a member id, so with an empty table nothing is sent.
  ASSERT_TRUE(Click(*page_, IDC_MEETM_SPEAK_ALL));
  EXPECT_TRUE(commands_.lines.empty()) << "nobody to name the conference by";

  Join("02110000001", "m1");
  Join("02110000002", "m2");
  Join("02110000003", "m3");
  // With row 0 idle, the first listed member is m2 in row 1, so every all-command names m2. Unlike
  // the single-member speak, speak-all uses column1.
  Reply("meetmestats,02110000001,endcall,m1");  // row 0 is idle again
  const CommandCase cases[] = {
      {IDC_MEETM_MUTE_ALL, "meetmeallnoaudio,m2", "column3", "禁言"},
      {IDC_MEETM_SPEAK_ALL, "meetmeallaudio,m2", "column1", "发言"},
      {IDC_MEETM_WAIT_ALL, "meetmeallnowait,m2", "column3", "等待"},
      {IDC_MEETM_RESUME_ALL, "meetmeallwait,m2", "column2", "发言"},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(Click(*page_, c.link));
    EXPECT_EQ(commands_.lines.back(), c.line);
    for (const int row : {1, 2}) {
      EXPECT_EQ(list_->topLevelItem(row)->text(1).toStdString(), c.mark);
      EXPECT_EQ(RowColour(row), StyleColour(c.style));
    }
    // Each all-command restyles only rows 1 and 2; the idle row 0 keeps "column4".
    EXPECT_EQ(RowColour(0), StyleColour("column4")) << "idle rows keep their look";
  }
}

TEST_F(ConferencePageTest, TheWebConferenceLinkCarriesTheToken) {
  ASSERT_TRUE(Click(*page_, IDC_MEETM_WEB_CONFERENCE));
  ASSERT_EQ(browser_.opened.size(), 1u);
  const QUrl& url = browser_.opened[0];
  EXPECT_EQ(url.path(), "/softlogin.php");
  const QUrlQuery query(url);
  EXPECT_EQ(query.queryItemValue("type"), "meetme");
  EXPECT_EQ(query.queryItemValue("uaid"), "u");
  // The pass value is MakeWebToken of the account's sip password and user, the same "p" and "u"
  // that the commands carry.
  EXPECT_EQ(query.queryItemValue("pass").toStdString(), MakeWebToken("p", "u"));
}

// One attempt in the pop-up: what is typed, the status line after the call button, whether the
// error sound played, and the command expected.
struct PopupCase {
  const char* typed;
  const char* message;  // in the status line afterwards
  bool errorSound;
  const char* sent;  // the command, or empty when nothing goes out
};

TEST_F(ConferencePageTest, ThePopupChecksTheNumberTheTableAndItsGate) {
  // m1 is listed, so the duplicate check has a number to match.
  Join("02110000001", "m1");
  CMeetmdAdd* popup = OpenPopup();
  ASSERT_NE(popup, nullptr);
  // Traced: empty input asks for a number. 7 characters and "1a" are too short, and length is
  // checked before digits, since the 8-character "0123456a" gets the non-digit message. 8 digits
  // without a leading 0 need an area code. 19 digits are refused, while 18 pass. A listed number
  // is a duplicate, with no error sound. A mobile number goes out with a 0 put in front, followed
  // by the account's "u" and "p".
  const PopupCase cases[] = {
      {"", "您输入成员电话号码!", true, ""},
      {"1234567", "您输入成员号码错误!", true, ""},
      {"1a", "您输入成员号码错误!", true, ""},
      {"0123456a", "您输入的号码含有非数字!", true, ""},
      {"12345678", "固定电话必须+区号!", true, ""},
      {"0123456789012345678", "您输入的号码格式错误!", true, ""},
      {"02110000001", "已经呼叫过成员电话号码!", false, ""},
      {"13912345678", "正在呼叫会议成员..", false, "startmeetme,u,p,013912345678"},
      // Within the three seconds: the number rules, the duplicate, then silence.
      {"02110000001", "已经呼叫过成员电话号码!", false, ""},
      {"012345678901234567", "", false, ""},
  };
  for (const PopupCase& c : cases) {
    SCOPED_TRACE(c.typed);
    sounds_.played.clear();
    commands_.lines.clear();
    CallMember(*popup, QString::fromUtf8(c.typed));
    EXPECT_EQ(popup->ItemText(IDC_MEETMD_MESSAGE), QString::fromUtf8(c.message));
    EXPECT_EQ(Played(IDR_WAVE_ERROR), c.errorSound);
    EXPECT_EQ(commands_.lines,
              *c.sent ? std::vector<std::string>{c.sent} : std::vector<std::string>{});
  }
  // The box keeps the last number typed.
  EXPECT_EQ(popup->ItemText(IDC_MEETMD_NUMBER), "012345678901234567") << "the box keeps the typing";
  // Timer 1 is the three-second gate.
  EXPECT_EQ(popup->TimerInterval(1), 3000);
  // The balance refusal shows even while the gate is shut, so the balance is checked before the
  // gate.
  g_session.balance = 0.05f;
  CallMember(*popup, "02155550000");
  EXPECT_EQ(popup->ItemText(IDC_MEETMD_MESSAGE), "您的账户余额不足") << "also during the gate";
  g_session.balance = 12.5f;
  // Firing the gate timer by hand reopens it. The 18-digit number already starts with 0, so it is
  // sent unchanged.
  ASSERT_TRUE(popup->FireTimer(1));
  CallMember(*popup, "012345678901234567");
  EXPECT_EQ(commands_.lines.back(), "startmeetme,u,p,012345678901234567");
}

TEST_F(ConferencePageTest, APopupMemberIsCalledFromTheKeyboard) {
  using user_input::PressKey;
  CMeetmdAdd* popup = OpenPopup();
  ASSERT_NE(popup, nullptr);
  // The tab order from the number box holds only the box and the call button.
  EXPECT_EQ(user_input::TabOrder(*popup, IDC_MEETMD_NUMBER), (std::vector<int>{IDC_MEETMD_NUMBER, IDC_MEETMD_CALL}))
      << "the caption mark is no stop";
  Type(*popup->m_comboNumber, "13912345678");
  PressKey(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), popup->Item(IDC_MEETMD_CALL));
  // Enter neither presses the focused button nor closes the pop-up; Space does press it.
  PressKey(Qt::Key_Enter);
  EXPECT_TRUE(commands_.lines.empty()) << "Enter presses no button";
  EXPECT_EQ(g_pages.meetmdAdd, popup) << "nor closes the pop-up";
  PressKey(Qt::Key_Space);
  EXPECT_EQ(commands_.lines, std::vector<std::string>{"startmeetme,u,p,013912345678"});
  EXPECT_EQ(popup->ItemText(IDC_MEETMD_MESSAGE), "正在呼叫会议成员..");
}

TEST_F(ConferencePageTest, ThePopupClosesOnlyForItsOwnMemberAndIsFreed) {
  CMeetmdAdd* popup = OpenPopup();
  ASSERT_NE(popup, nullptr);
  // Opens at a fixed offset from the main window's frame corner, with an empty number and the
  // address-book pick as entry 0.
  EXPECT_EQ(popup->pos(), main_->frameGeometry().topLeft() + QPoint(44, 130));
  EXPECT_EQ(popup->ItemText(IDC_MEETMD_NUMBER), "");
  EXPECT_EQ(popup->m_comboNumber->itemText(0), QString::fromUtf8(kPickFromAddressBookEntry.data()));
  // Neither Esc nor Enter closes it or calls.
  QTest::keyClick(popup->m_comboNumber->lineEdit(), Qt::Key_Escape);
  QTest::keyClick(popup->m_comboNumber->lineEdit(), Qt::Key_Return);
  EXPECT_TRUE(popup->isVisible());
  EXPECT_TRUE(commands_.lines.empty());
  CallMember(*popup, "02155550000");
  const QPointer<CMeetmdAdd> watched(popup);
  // A calling report for another number leaves the pop-up open; that member takes row 0.
  Reply("meetmestats,02166660000,calling,other");
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(g_pages.meetmdAdd, popup) << "another member's report leaves it open";
  // The limit reply only changes the pop-up's status line.
  Reply("startmeetme,limit");
  EXPECT_EQ(popup->ItemText(IDC_MEETMD_MESSAGE), "会议成员数量超过限制!");
  // The report for the pop-up's own number closes it. Posted events are delivered twice before the
  // pop-up is checked as gone, and the QPointer turns null once it is deleted. The member lands in
  // row 1 because row 0 is already taken.
  Reply("meetmestats,02155550000,calling,mine");
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(g_pages.meetmdAdd, nullptr);
  EXPECT_TRUE(watched.isNull()) << "freed once closed";
  EXPECT_EQ(Row(1), "02155550000||[ 呼 叫 ]");

  // Replaced while open, the new one stays when the old one's end is handled.
  CMeetmdAdd* first = OpenPopup();
  const QPointer<CMeetmdAdd> firstWatched(first);
  CMeetmdAdd* second = OpenPopup();
  EXPECT_TRUE(firstWatched.isNull());
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(g_pages.meetmdAdd, second);
  EXPECT_TRUE(second->isVisible());

  // Its first entry hands the choice to the address book.
  user_input::Choose(*second->m_comboNumber, 0);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(g_pages.meetmdAdd, nullptr);
  EXPECT_EQ(g_session.addressBookMode, "meetme");
  EXPECT_TRUE(main_->m_mainAddress.isVisible());
  EXPECT_TRUE(main_->IsItemChecked(IDC_MAIN_LEFT_ADDRESS));
}

TEST_F(ConferencePageTest, AThirteenthMemberIsRefusedVisibly) {
  // With the table full, the call is refused in the pop-up before any command goes out.
  for (int n = 0; n < 12; ++n) Join("0211000001" + std::to_string(10 + n), "m" + std::to_string(n));
  CMeetmdAdd* popup = OpenPopup();
  ASSERT_NE(popup, nullptr);
  CallMember(*popup, "02155550000");
  EXPECT_EQ(popup->ItemText(IDC_MEETMD_MESSAGE), "会议成员数量超过限制!");
  EXPECT_TRUE(Played(IDR_WAVE_ERROR));
  EXPECT_TRUE(commands_.lines.empty());

  // A member the service calls anyway, while the pop-up waits for it.
  Reply("meetmestats,021100000111,endcall,m1");
  CallMember(*popup, "02155550000");
  ASSERT_EQ(commands_.lines.size(), 1u);
  // This member takes the freed row before the service reports the pop-up's own number.
  Join("02166660000", "elsewhere");  // takes the free row first
  sounds_.played.clear();
  // The pop-up's own number finds no free row, so the pop-up stays open, shows the limit and
  // sounds the error.
  Reply("meetmestats,02155550000,calling,mine");
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(g_pages.meetmdAdd, popup) << "it stays open to say why";
  EXPECT_EQ(popup->ItemText(IDC_MEETMD_MESSAGE), "会议成员数量超过限制!");
  EXPECT_TRUE(Played(IDR_WAVE_ERROR));
}

TEST_F(ConferencePageTest, ScreenshotOfAConferenceWithThePopup) {
  // The skin is loaded from the source tree for the images and exited again at the end of the
  // test.
  platform::dsLoadSkin(qEnvironmentVariable("KIVOLA_SOURCE_DIR") + "/resources/Skin", 0);
  // One member on the mobile number, one connected member, and one whose progress report came
  // before its calling report; row 1's member is then muted.
  Join("013912345678", "m1");
  Join("02110000002", "m2");
  Reply("meetmestats,02110000003,progress,m3");
  Reply("meetmestats,02110000003,calling,m3");
  ClickRow(*list_, 1);
  ASSERT_TRUE(Click(*page_, IDC_MEETM_MUTE_MEMBER));
  // Images go to the artifact directory, which is created if needed.
  const QString folder = QStringLiteral(KIVOLA_ARTIFACT_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_TRUE(main_->grab().save(folder + "/conference_page.png"));
  CMeetmdAdd* popup = OpenPopup();
  ASSERT_NE(popup, nullptr);
  Type(*popup->m_comboNumber, "02155550000");
  // The status line is set by hand, so the image shows the calling message without placing a call.
  popup->SetItemText(IDC_MEETMD_MESSAGE, "正在呼叫会议成员..");
  EXPECT_TRUE(popup->grab().save(folder + "/add_member_popup.png"));
  platform::dsExitSkin();
}

}  // namespace
