// Pictures of the account pages in the main window, as the user sees them,
// kept as build artifacts so their look can be checked by eye.
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QTreeWidget>

#include "app/main_window_ids.h"
#include "app/page_registry.h"
#include "pages/account/address_dialogs.h"
#include "pages/account/bind.h"
#include "pages/account/info.h"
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

// The pop-ups of the account pages at their real size, as they open.
TEST_F(AccountPagesScreenshot, EachPopUp) {
  g_session.boundPhone = "13800138000";
  OpenMain();
  Click(main_->Item(IDC_MAIN_ACCOUNT_INFO));
  ASSERT_NE(g_pages.info, nullptr);
  ShowAccountInfo(*g_pages.info, {"demo", 88.5, "全时标准", "2030-12-31", "已有保护", "127.0.0.1",
                                  "2024-01-01 08:00:00", "2023-06-01", "10"});
  Save("popup_account_information", g_pages.info);

  ClickLeftBar(IDC_MAIN_LEFT_CALLBACK);
  Click(main_->m_mainCallback.Item(1013));
  ASSERT_NE(g_pages.bind, nullptr);
  g_pages.bind->SetItemText(IDC_BIND_MESSAGE, QStringLiteral("正在同步提交!"));
  Save("popup_mobile_binding", g_pages.bind);

  CAddressAdd add;
  add.Create(main_.get());
  add.show();
  add.SetItemText(IDC_ADDRESS_DIALOG_NAME, QStringLiteral("张三"));
  add.SetItemText(IDC_ADDRESS_DIALOG_PHONE, QStringLiteral("13800000001"));
  add.SetItemText(IDC_ADDRESS_DIALOG_MESSAGE, QStringLiteral("与服务器通信异常!"));
  Save("popup_add_contact", &add);

  CAddressFind find;
  find.Create(main_.get());
  find.show();
  find.SetItemText(IDC_ADDRESS_DIALOG_NAME, QStringLiteral("张三"));
  Save("popup_find", &find);
}

}  // namespace
