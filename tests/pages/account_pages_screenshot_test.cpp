// Pictures of the account pages in the main window, as the user sees them,
// kept as build artifacts so their look can be checked by eye, and read
// where their controls stand: the rows, the texts typed and the messages
// shown are drawn there, each page in its own frame.
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "pages/main_window_ids.h"
#include "pages/page_registry.h"
#include "pages/account/address_dialogs.h"
#include "pages/account/bind.h"
#include "pages/account/info.h"
#include "pages/account/main_acct.h"
#include "pages/account/main_fax.h"
#include "session/database.h"
#include "session/session_state.h"
#include "tests/pages/account_pages_fixture.h"
#include "tests/support/picture.h"

namespace {

using namespace kivola::test;

// Adds helpers for saving a picture as a build artifact and for measuring ink inside a control or
// a list row of that picture.
class AccountPagesScreenshot : public AccountPagesTest {
 protected:
  // The picture of `widget` (the main window when none), saved as `name`.
  QImage Save(const char* name, QWidget* widget = nullptr) {
    // With no widget the main window is used, so OpenMain must already have run.
    QWidget& shown = widget ? *widget : *main_;
    const QImage picture = PictureOf(shown);
    // Fails when the capture is cropped or scaled relative to the widget it was taken from.
    EXPECT_EQ(picture.size(), shown.size()) << name;
    const QString folder = QStringLiteral(KIVOLA_ARTIFACT_DIR);
    // mkpath also succeeds when the folder already exists.
    EXPECT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(picture.save(folder + "/" + name + ".png")) << name;
    return picture;
  }

  // The ink where `control` stands in the picture of `window`.
  static int InkOf(const QImage& picture, QWidget& window, QWidget* control) {
    // A null control counts as zero ink, so the caller's EXPECT_GE against kTextInk fails rather
    // than crashing.
    return control ? InkIn(picture, PlaceIn(window, *control)) : 0;
  }

  // Where row `row` of `list` stands in the picture of `window`.
  static QRect RowIn(QWidget& window, QTreeWidget* list, int row) {
    const QRect item = list->visualItemRect(list->topLevelItem(row));
    // Only the row's top-left corner needs mapping from viewport to window coordinates; its size
    // is unchanged.
    return QRect(list->viewport()->mapTo(&window, item.topLeft()), item.size());
  }
};

TEST_F(AccountPagesScreenshot, EachPageInTheMainWindow) {
  for (int i = 1; i <= 16; ++i) {
    // Every third contact (i = 3, 6, …, 15) gets a Latin name, the rest a Chinese one. Phones run
    // from "13800000011" for i = 1 to "13800000026" for i = 16.
    AddContacts({{i % 3 ? "联系人" + std::to_string(i) : "Li Si " + std::to_string(i),
                  "138000000" + std::to_string(10 + i)}});
  }
  const char* types[] = {"soft", "callback", "meetme"};
  for (int i = 0; i < 17; ++i) {
    // lx alternates "0"/"1" and the type cycles soft, callback, meetme. Phones run from
    // "02012345000" to "02012345016".
    AddRecord("0201234" + std::to_string(5000 + i), i % 2 ? "1" : "0", types[i % 3]);
  }
  g_session.planCode = "全时标准";
  OpenMain();

  // The address page's place in the window is used to crop every page's picture, so all frames
  // compare the same region.
  const QRect frame = PlaceIn(*main_, main_->m_mainAddress);
  std::vector<QImage> frames;

  ClickLeftBar(IDC_MAIN_LEFT_ADDRESS);
  QTreeWidget* contacts = main_->m_mainAddress.m_listContacts;
  // Row 1 is clicked so that its marked background can be compared with the unmarked row 0.
  ClickRow(contacts, 1);
  QImage picture = Save("page_address");
  EXPECT_GE(InkIn(picture, RowIn(*main_, contacts, 0)), kTextInk) << "a contact's row";
  EXPECT_NE(GroundColour(picture, RowIn(*main_, contacts, 1)), GroundColour(picture, RowIn(*main_, contacts, 0)))
      << "the clicked row is marked";
  frames.push_back(picture.copy(frame));

  ClickLeftBar(IDC_MAIN_LEFT_SMS);
  picture = Save("page_call_records");
  EXPECT_GE(InkIn(picture, RowIn(*main_, main_->m_mainSms.m_listRecords, 0)), kTextInk) << "a record's row";
  frames.push_back(picture.copy(frame));

  ClickLeftBar(IDC_MAIN_LEFT_FAX);
  // Texts are set directly rather than typed, because only their drawing is under test.
  main_->m_mainFax.m_comboRecipient->setEditText("13800000001");
  main_->m_mainFax.SetItemText(IDC_FAX_TEXT, QStringLiteral("明天上午十点开会，请准时参加。"));
  main_->m_mainFax.SetItemText(IDC_FAX_MESSAGE, QStringLiteral("提交完毕"));
  picture = Save("page_sms");
  EXPECT_GE(InkOf(picture, *main_, main_->m_mainFax.m_editText), kTextInk) << "the message typed";
  EXPECT_GE(InkOf(picture, *main_, main_->m_mainFax.m_comboRecipient), kTextInk) << "the recipient";
  EXPECT_GE(InkOf(picture, *main_, main_->m_mainFax.m_staticMessage), kTextInk) << "the page's message";
  frames.push_back(picture.copy(frame));

  ClickLeftBar(IDC_MAIN_LEFT_ACCT);
  main_->m_mainAcct.SetItemText(IDC_ACCT_CARD_NUMBER, "123456789012345678");
  main_->m_mainAcct.SetItemText(IDC_ACCT_CARD_PASSWORD, "secret");
  main_->m_mainAcct.SetItemText(IDC_ACCT_STATUS, QStringLiteral("正在进行充值卡检测.."));
  picture = Save("page_top_up");
  for (const int id : {IDC_ACCT_CARD_NUMBER, IDC_ACCT_CARD_PASSWORD, IDC_ACCT_STATUS}) {
    EXPECT_GE(InkOf(picture, *main_, main_->m_mainAcct.Item(id)), kTextInk) << "control " << id;
  }
  frames.push_back(picture.copy(frame));

  // Neighbouring frames must differ, which shows that each click brought a different page into the
  // frame.
  for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_NE(frames[i], frames[i - 1]) << "each page in the frame";
}

// Each page by itself at its template's own size, every control in view.
TEST_F(AccountPagesScreenshot, EachPageAtItsTemplateSize) {
  AddContacts({{"联系人", "13800000001"}});
  AddRecord("02012345678", "1", "soft");
  OpenMain();
  const std::pair<platform::CDialog*, const char*> pages[] = {
      {&main_->m_mainAddress, "template_157"},
      {&main_->m_mainSms, "template_134"},
      {&main_->m_mainFax, "template_133"},
      {&main_->m_mainAcct, "template_135"},
  };
  for (const auto& [page, name] : pages) {
    SCOPED_TRACE(name);
    const platform::DialogTemplate& t = page->Template();
    // MapDialogRect turns the template's dialog units into pixels, so each page is pictured at
    // exactly its designed size.
    page->setFixedSize(page->MapDialogRect(0, 0, t.width, t.height).size());
    page->show();
    const QImage picture = Save(name, page);
    // Only direct children that are visible are checked; hidden controls may lie outside the page.
    for (QWidget* control : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (control->isVisible()) {
        EXPECT_TRUE(picture.rect().contains(PlaceIn(*page, *control))) << "in view";
      }
    }
  }
}

// The pop-ups of the account pages at their real size, as they open.
TEST_F(AccountPagesScreenshot, EachPopUp) {
  g_session.boundPhone = "13800138000";
  OpenMain();
  Click(main_->Item(IDC_MAIN_ACCOUNT_INFO));
  // The click must have created the information pop-up before it can be filled.
  ASSERT_NE(g_pages.info, nullptr);
  ShowAccountInfo(*g_pages.info, {"demo", 88.5, "全时标准", "2030-12-31", "已有保护", "127.0.0.1",
                                  "2024-01-01 08:00:00", "2023-06-01", "10"});
  QImage picture = Save("popup_account_information", g_pages.info);
  for (const int id : {IDC_INFO_LOGIN_NAME, IDC_INFO_BALANCE, IDC_INFO_PLAN, IDC_INFO_LAST_IP}) {
    EXPECT_GE(InkOf(picture, *g_pages.info, g_pages.info->Item(id)), kTextInk) << "value " << id;
  }

  ClickLeftBar(IDC_MAIN_LEFT_CALLBACK);
  Click(main_->m_mainCallback.Item(1013));
  ASSERT_NE(g_pages.bind, nullptr);
  g_pages.bind->SetItemText(IDC_BIND_MESSAGE, QStringLiteral("正在同步提交!"));
  picture = Save("popup_mobile_binding", g_pages.bind);
  EXPECT_GE(InkOf(picture, *g_pages.bind, g_pages.bind->Item(IDC_BIND_MESSAGE)), kTextInk) << "its message";

  // This dialog is built directly rather than through the page's link, so it has no modal run and
  // can be shown and pictured straight away.
  CAddressAdd add;
  add.Create(main_.get());
  add.show();
  add.SetItemText(IDC_ADDRESS_DIALOG_NAME, QStringLiteral("张三"));
  add.SetItemText(IDC_ADDRESS_DIALOG_PHONE, QStringLiteral("13800000001"));
  add.SetItemText(IDC_ADDRESS_DIALOG_MESSAGE, QStringLiteral("与服务器通信异常!"));
  picture = Save("popup_add_contact", &add);
  for (const int id : {IDC_ADDRESS_DIALOG_NAME, IDC_ADDRESS_DIALOG_PHONE, IDC_ADDRESS_DIALOG_MESSAGE}) {
    EXPECT_GE(InkOf(picture, add, add.Item(id)), kTextInk) << "control " << id;
  }

  CAddressFind find;
  find.Create(main_.get());
  find.show();
  find.SetItemText(IDC_ADDRESS_DIALOG_NAME, QStringLiteral("张三"));
  picture = Save("popup_find", &find);
  EXPECT_GE(InkOf(picture, find, find.Item(IDC_ADDRESS_DIALOG_NAME)), kTextInk) << "the name typed";
}

}  // namespace
