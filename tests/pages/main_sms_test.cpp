// The call-record page inside the main window: paging, icons, clearing with
// its confirmation, the bill page and playing a recording.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTreeWidget>

#include "pages/main_window_ids.h"
#include "pages/account/main_sms.h"
#include "pages/calling/main_callback.h"
#include "pages/calling/main_phone.h"
#include "session/database.h"
#include "session/md5.h"
#include "session/session_state.h"
#include "tests/pages/account_pages_fixture.h"

namespace {

class MainSmsTest : public AccountPagesTest {
 protected:
  // Reuses the main window when main_ is already set and opens one otherwise, then clicks the
  // left-bar entry so the records page is shown before the test reads it through m_mainSms.
  CMainSms& OpenRecords() {
    CMain& main = main_ ? *main_ : OpenMain();
    ClickLeftBar(IDC_MAIN_LEFT_SMS);
    return main.m_mainSms;
  }

  // Column 1 of each top-level row holds the number, so the vector follows display order, which
  // the tests below show is newest first.
  static std::vector<std::string> ListedNumbers(CMainSms& page) {
    std::vector<std::string> numbers;
    for (int row = 0; row < page.m_listRecords->topLevelItemCount(); ++row) {
      numbers.push_back(page.m_listRecords->topLevelItem(row)->text(1).toStdString());
    }
    return numbers;
  }

  // Record i gets the number 0201234 followed by 1000 + i: AddNumbered(16) makes 02012341001
  // through 02012341016, and the last one added is listed first.
  void AddNumbered(int count) {
    for (int i = 1; i <= count; ++i) AddRecord("0201234" + std::to_string(1000 + i), "1", "soft");
  }

  // Clearing the recorded boxes first means the result is only the box raised by this play click.
  // An empty QString means no box appeared.
  QString PlayAndTakeBox(CMainSms& page, int row) {
    boxes_.shown.clear();
    ClickRow(page.m_listRecords, row);
    Click(page.Item(IDC_RECORDS_PLAY));
    return boxes_.shown.empty() ? QString() : boxes_.shown.back().text;
  }
};

// Seventeen rows exist but only sixteen belong to the current user. The page shows fifteen, and
// g_recordTotal counts sixteen.
TEST_F(MainSmsTest, ListsTheNewestFifteenWithNumberAndDate) {
  AddNumbered(16);
  // This row belongs to another username, so the total of 16 below shows it is not counted.
  g_db.ExecuteSql("INSERT INTO usercdr(callphone,username,lx,calltype) VALUES('x','bob','1','soft')");
  CMainSms& page = OpenRecords();
  ASSERT_EQ(ListedNumbers(page).size(), 15u);
  EXPECT_EQ(ListedNumbers(page).front(), "02012341016");
  EXPECT_EQ(page.m_listRecords->topLevelItem(0)->text(2), "05-01 10:00");
  EXPECT_EQ(g_recordTotal, 16);
  EXPECT_EQ(g_callRecordRows[0].callphone, "02012341016");
  EXPECT_EQ(g_callRecordRows[0].answered, 1);
  // A record added without a recording name carries "(null)" as its recordname.
  EXPECT_EQ(g_callRecordRows[0].recordname, "(null)");
}

TEST_F(MainSmsTest, PagesForwardAndBackByFifteen) {
  struct Case {
    int records;
    const char* clicks;
    std::size_t rows;
    int start;
  };
  // 'n' clicks next and 'p' clicks previous. Next moves only from a full page: 14 records keep
  // start at 0, while exactly 15 move start to 15 and show an empty page. With 31 records, "nn"
  // goes 0 → 15 → 30 and leaves 1 row, and "nnpp" comes back to 0. Previous at 0 stays at 0.
  const Case cases[] = {
      {0, "n", 0, 0},  {0, "p", 0, 0},  {14, "n", 14, 0}, {15, "n", 0, 15},
      {15, "np", 15, 0}, {16, "n", 1, 15}, {31, "nn", 1, 30}, {31, "nnpp", 15, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.records) + " records, clicks " + c.clicks);
    // Each case starts from an empty table so earlier cases do not add rows.
    g_db.ExecuteSql("DELETE FROM usercdr");
    AddNumbered(c.records);
    CMainSms& page = OpenRecords();
    for (const char* click = c.clicks; *click; ++click) {
      Click(page.Item(*click == 'n' ? IDC_RECORDS_NEXT : IDC_RECORDS_PREV));
    }
    EXPECT_EQ(ListedNumbers(page).size(), c.rows);
    EXPECT_EQ(g_recordPageStart, c.start);
    // Leaving for the phone page lets the next OpenRecords show the records page again for the new
    // case.
    ClickLeftBar(IDC_MAIN_LEFT_PHONE);
  }
}

TEST_F(MainSmsTest, EachCallTypeAndAnswerHasItsIconAndOthersNone) {
  struct Case {
    const char* type;
    const char* lx;
    const char* icon;
  };
  const Case cases[] = {
      {"soft", "1", "#answerico"},
      {"soft", "0", "#noanswerico"},
      {"callback", "1", "#callbackanswerico"},
      {"callback", "0", "#callbacknoanswerico"},
      {"meetme", "1", "#meetmeanswerico"},
      {"meetme", "0", "#meetmenoanswerico"},
      {"fax", "1", nullptr},
      {"soft", "2", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "/" + c.lx);
    // A null icon name means the row gets no icon. Fax calls and an lx of "2" both give null.
    const char* icon = CallRecordIcon(c.type, c.lx);
    // Nulls become empty strings so that a null result compares equal to an expected null.
    EXPECT_EQ(icon ? std::string(icon) : "", c.icon ? std::string(c.icon) : "");
    AddRecord("02012345678", c.lx, c.type);
  }
  CMainSms& page = OpenRecords();
  ASSERT_EQ(page.m_listRecords->topLevelItemCount(), 8);
  // Newest first: the last two have no icon, the six before them one each.
  EXPECT_TRUE(page.m_listRecords->topLevelItem(0)->icon(0).isNull());
  // Row 1 is the fax record, which has no icon but still lists its number.
  EXPECT_TRUE(page.m_listRecords->topLevelItem(1)->icon(0).isNull());
  EXPECT_EQ(page.m_listRecords->topLevelItem(1)->text(1), "02012345678");
  for (int row = 2; row < 8; ++row) EXPECT_FALSE(page.m_listRecords->topLevelItem(row)->icon(0).isNull());
}

TEST_F(MainSmsTest, ClearingAsksFirstAndEmptiesTheRecentNumbersToo) {
  AddNumbered(3);
  CMainSms& page = OpenRecords();
  // The phone page's number box holds the three record numbers plus one more entry, which the
  // check at the end names as the free service line.
  main_->m_mainPhone.RefreshRecentNumbers();
  ASSERT_EQ(main_->m_mainPhone.NumberBox()->count(), 4);

  // Cancelling the confirmation must leave all three records listed.
  boxes_.answer = platform::IDCANCEL;
  Click(page.Item(IDC_RECORDS_CLEAR));
  ASSERT_EQ(boxes_.shown.size(), 1u);
  // The text is compared exactly, including its trailing spaces.
  EXPECT_EQ(boxes_.shown[0].text, "您正要删除所有通话记录,请确认!         ");
  EXPECT_EQ(boxes_.shown[0].caption, "警告");
  EXPECT_EQ(boxes_.shown[0].type, platform::MbType::OkCancel);
  EXPECT_EQ(ListedNumbers(page).size(), 3u);

  boxes_.answer = platform::IDOK;
  Click(page.Item(IDC_RECORDS_CLEAR));
  EXPECT_TRUE(ListedNumbers(page).empty());
  EXPECT_EQ(main_->m_mainPhone.NumberBox()->count(), 1) << "only the free service line is left";
}

TEST_F(MainSmsTest, ClearingOnTheCallbackPageEmptiesTheListedRecordsToo) {
  AddNumbered(3);
  AddRecord("13800000009", "1", "soft");
  g_db.ExecuteSql("INSERT INTO usercdr(callphone,username,lx,calltype) VALUES('x','bob','1','soft')");
  CMainSms& page = OpenRecords();
  ASSERT_EQ(ListedNumbers(page).size(), 4u);
  // Switching to the callback page hides the records page, but its list still holds the four rows.
  ClickLeftBar(IDC_MAIN_LEFT_CALLBACK);
  ASSERT_EQ(ListedNumbers(page).size(), 4u) << "listed again as it was hidden";

  boxes_.answer = platform::IDOK;
  // Clearing from the callback page goes through the same confirmation. It deletes this user's
  // rows and also empties the hidden records list.
  Click(main_->m_mainCallback.Item(IDC_CALLBACK_CLEAR_RECORDS));
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_TRUE(ListedNumbers(page).empty()) << "the hidden list no longer holds deleted records";
  EXPECT_FALSE(page.isVisible());
  ClickLeftBar(IDC_MAIN_LEFT_SMS);
  EXPECT_TRUE(ListedNumbers(page).empty());
  EXPECT_EQ(g_recordTotal, 0);
  // Only bob's row should remain, because clearing removes just the current user's records.
  const auto others = g_db.Prepare("SELECT COUNT(*) FROM usercdr WHERE username='bob'");
  ASSERT_TRUE(others->NextRow());
  EXPECT_EQ(others->ColumnText(0), "1") << "another user's records stay";
}

TEST_F(MainSmsTest, TheBillPageCarriesTheToken) {
  CMainSms& page = OpenRecords();
  // The bill button is not visible, so SendCommand drives its handler directly.
  EXPECT_FALSE(page.IsItemVisible(IDC_RECORDS_BILL)) << "nothing shows the link";
  page.SendCommand(IDC_RECORDS_BILL, platform::Notify::Clicked);
  ASSERT_EQ(browser_.opened.size(), 1u);
  // The opened address carries uaid=u and a pass built by MakeWebToken("p", "u").
  EXPECT_EQ(browser_.opened[0].toString().toStdString(),
            "http://127.0.0.1:9/softlogin.php?type=cdrlist&uaid=u&pass=" + MakeWebToken("p", "u"));
}

TEST_F(MainSmsTest, PlaysOnlyARecordingThatIsThere) {
  const QString folder = run_->FilePath("Record");
  ASSERT_TRUE(QDir().mkpath(folder));
  // The folder is stored with a trailing slash, so record names are appended to it directly.
  g_session.recordFolder = folder.toStdString() + "/";
  QFile wav(folder + "/2024年05月01日10点00分00秒13800000001.wav");
  ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
  wav.close();
  // This file lies outside the record folder. Rows later reach it through "../" and through a
  // symbolic link.
  QFile outside(run_->FilePath("elsewhere.wav"));
  ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
  outside.close();
  // A file in the folder that is not a .wav recording.
  QFile script(folder + "/run.sh");
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.close();
  // link.wav sits inside the folder but points outside it, and it must still be refused.
  ASSERT_TRUE(QFile::link(run_->FilePath("elsewhere.wav"), folder + "/link.wav"));

  // Listed newest first, so row i is the record added (count - i)th.
  AddRecord("13800000001", "1", "soft", "2024年05月01日10点00分00秒13800000001.wav");
  AddRecord("13800000002", "0", "soft", "x.wav");
  AddRecord("13800000003", "1", "callback");
  AddRecord("13800000004", "1", "soft", "");
  AddRecord("13800000005", "1", "soft", "gone.wav");
  AddRecord("13800000006", "1", "soft", "../elsewhere.wav");
  AddRecord("13800000007", "1", "soft", "run.sh");
  AddRecord("13800000008", "1", "soft", "link.wav");
  CMainSms& page = OpenRecords();

  // Rows 0 to 3 fail the same check: a link out of the folder, a non-wav name, a "../" path, and a
  // name with no file behind it.
  EXPECT_EQ(PlayAndTakeBox(page, 0), "录音文件不存在!") << "a link to a file elsewhere";
  EXPECT_EQ(PlayAndTakeBox(page, 1), "录音文件不存在!") << "not a recording";
  EXPECT_EQ(PlayAndTakeBox(page, 2), "录音文件不存在!") << "outside the folder";
  EXPECT_EQ(PlayAndTakeBox(page, 3), "录音文件不存在!") << "missing";
  // Row 4 has an empty name and row 5 is a callback with no name, and both give the no-recording
  // message.
  EXPECT_EQ(PlayAndTakeBox(page, 4), "此次通话没有开启录音功能!") << "recording began during it";
  EXPECT_EQ(PlayAndTakeBox(page, 5), "此次通话没有开启录音功能!");
  // Row 6 is unanswered, so it gets the not-connected message even though it names x.wav.
  EXPECT_EQ(PlayAndTakeBox(page, 6), "此次通话没有接通,所以并没有录音!");
  EXPECT_TRUE(browser_.opened.empty());

  // Only the real file plays. It opens as a local file URL of its canonical path, and no box is
  // shown.
  EXPECT_TRUE(PlayAndTakeBox(page, 7).isEmpty());
  ASSERT_EQ(browser_.opened.size(), 1u);
  EXPECT_EQ(browser_.opened[0], QUrl::fromLocalFile(QFileInfo(wav).canonicalFilePath()));

  // Play with no row selected asks the user to pick a record instead.
  page.m_listRecords->clearSelection();
  boxes_.shown.clear();
  Click(page.Item(IDC_RECORDS_PLAY));
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "请选择要收听录音的呼叫记录!");
}

}  // namespace
