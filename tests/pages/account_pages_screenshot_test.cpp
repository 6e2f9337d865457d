// Pictures of the account pages in the main window, as the user sees them,
// kept as build artifacts so their look can be checked by eye.
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QTreeWidget>

#include "app/main_window_ids.h"
#include "pages/account/main_acct.h"
#include "pages/account/main_fax.h"
#include "session/database.h"
#include "session/session_state.h"
#include "tests/pages/account_pages_fixture.h"

namespace {

class AccountPagesScreenshot : public AccountPagesTest {
 protected:
  void Save(const char* name, QWidget* widget = nullptr) {
    const QPixmap picture = (widget ? widget : main_.get())->grab();
    ASSERT_FALSE(picture.isNull());
    const QString folder = QStringLiteral(KIVOLA_ARTIFACT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + "/" + name + ".png";
    ASSERT_TRUE(picture.save(file));
    EXPECT_GT(QFileInfo(file).size(), 0);
  }
};

TEST_F(AccountPagesScreenshot, EachPageInTheMainWindow) {
  for (int i = 1; i <= 16; ++i) {
    AddContacts({{i % 3 ? "联系人" + std::to_string(i) : "Li Si " + std::to_string(i),
                  "138000000" + std::to_string(10 + i)}});
  }
  const char* types[] = {"soft", "callback", "meetme"};
  for (int i = 0; i < 17; ++i) {
    AddRecord("0201234" + std::to_string(5000 + i), i % 2 ? "1" : "0", types[i % 3]);
  }
  g_session.planCode = "全时标准";
  OpenMain();

  ClickLeftBar(IDC_MAIN_LEFT_ADDRESS);
  ClickRow(main_->m_mainAddress.m_listContacts, 1);
  Save("page_address");
  ClickLeftBar(IDC_MAIN_LEFT_SMS);
  Save("page_call_records");
  ClickLeftBar(IDC_MAIN_LEFT_FAX);
  main_->m_mainFax.m_comboRecipient->setEditText("13800000001");
  main_->m_mainFax.SetItemText(IDC_FAX_TEXT, QStringLiteral("明天上午十点开会，请准时参加。"));
  main_->m_mainFax.SetItemText(IDC_FAX_MESSAGE, QStringLiteral("提交完毕"));
  Save("page_sms");
  ClickLeftBar(IDC_MAIN_LEFT_ACCT);
  main_->m_mainAcct.SetItemText(IDC_ACCT_CARD_NUMBER, "123456789012345678");
  main_->m_mainAcct.SetItemText(IDC_ACCT_CARD_PASSWORD, "secret");
  main_->m_mainAcct.SetItemText(IDC_ACCT_STATUS, QStringLiteral("正在进行充值卡检测.."));
  Save("page_top_up");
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
    const platform::DialogTemplate& t = page->Template();
    page->setFixedSize(page->MapDialogRect(0, 0, t.width, t.height).size());
    page->show();
    Save(name, page);
  }
}

}  // namespace
