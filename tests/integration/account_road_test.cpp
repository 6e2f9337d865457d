// The account pages' roads end to end, logged in against the fake service
// with the real SIP engine: the address book filled by the HTTP list and by
// the "addr" reply in either order, and an SMS with its "sendmsg" result.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>

#include "app/main_window.h"
#include "app/page_registry.h"
#include "pages/account/main_fax.h"
#include "resources/resource.h"
#include "platform/workers.h"
#include "session/address_book.h"
#include "session/database.h"
#include "session/session_state.h"
#include "session/sip_agent.h"
#include "tests/app/login_fixture.h"
#include "tests/support/fake_service.h"

namespace {

using kivola::test::FakeService;

constexpr const char* kFixture = R"({
  "accounts": [
    {"username": "demo", "password": "demo123", "sip_user": "60001", "sip_password": "s1p-demo",
     "balance": "12.50", "plan": "全时标准",
     "contacts": [{"name": "张三", "phone": "13800000001"}, {"name": "A&B's", "phone": "02012345678"},
                  {"name": "李四", "phone": "13900000002"}]}
  ],
  "sms_result_reply": false
})";

const std::vector<Contact> kListBook = {
    {"张三", "13800000001"}, {"A&B's", "02012345678"}, {"李四", "13900000002"}};
const std::vector<Contact> kReplyBook = {{"王五", "13700000003"}, {"O'Neil & Co", "13600000004"}};

class AccountRoad : public LoginFixture {
 protected:
  void SetUp() override {
    LoginFixture::SetUp();
    ASSERT_TRUE(service_.Start(kFixture)) << service_.LastError();
    WriteServiceIni(QString::fromStdString(service_.HttpBase()));
    // The service's "addr" reply, told apart from its HTTP list, ended with a
    // line end as user agents end their bodies.
    service_.ScriptReply("getaddr", {"addr,王五|13700000003,O'Neil & Co|13600000004\r\n"});
  }

  CMain& LogIn() {
    InstallSipEngine(nullptr);
    OpenWindow();
    window_->Item<QComboBox>(IDC_LOGIN_NAME)->setEditText("demo");
    window_->Item<QLineEdit>(IDC_LOGIN_PASSWORD)->setText("demo123");
    window_->OnBnClickedLogin();
    EXPECT_TRUE(QTest::qWaitFor([] { return g_pages.main != nullptr; }, 15000)) << service_.Log();
    return *g_pages.main;
  }

  static std::vector<Contact> Book() {
    std::vector<Contact> rows;
    const auto query = g_memDb.Prepare("SELECT name, phone FROM address WHERE username=? ORDER BY id");
    query->Bind(1, "demo");
    while (query->NextRow()) rows.push_back({query->ColumnText(0), query->ColumnText(1)});
    return rows;
  }

  bool BookBecomes(const std::vector<Contact>& expected) {
    return QTest::qWaitFor([&] { return Book() == expected; }, 10000);
  }

  FakeService service_;
};

TEST_F(AccountRoad, TheListFirstThenTheReplyLeavesTheReplysBookOnce) {
  CMain& main = LogIn();
  ASSERT_TRUE(BookBecomes(kListBook)) << service_.Log();
  ASSERT_TRUE(main.FireTimer(TIMER_MAIN_GETADDR)) << "getaddr had not gone out yet";
  ASSERT_TRUE(BookBecomes(kReplyBook)) << service_.Log();
  EXPECT_EQ(Book().back().phone, "13600000004") << "the body's line end is no part of the last phone";
  EXPECT_TRUE(g_session.addrImported);

  main.OnBnClickedMainAddress();
  QTreeWidget* list = main.m_mainAddress.m_listContacts;
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->text(1), "O'Neil & Co") << "the reply's last item lists first";
}

TEST_F(AccountRoad, TheReplyFirstThenALateListLeavesTheListsBookOnce) {
  service_.ScriptForm("/service/getaddress.php", {},
                      {{"match", QJsonObject{{"cmd", "list"}}}, {"mode", "delay"}, {"delay_ms", 1500}});
  CMain& main = LogIn();
  ASSERT_TRUE(main.FireTimer(TIMER_MAIN_GETADDR));
  ASSERT_TRUE(BookBecomes(kReplyBook)) << service_.Log();
  ASSERT_TRUE(BookBecomes(kListBook)) << "each contact once, not both books";
  platform::Workers::Instance().AbortAndJoin();
  EXPECT_EQ(Book(), kListBook);

  // A second "addr" reply in the same run changes nothing.
  service_.SendMessageToClient("60001", "addr,later|1");
  QTest::qWait(300);
  EXPECT_EQ(Book(), kListBook);
}

TEST_F(AccountRoad, TheListFormCarriesTheLoginAsTheServiceReadsIt) {
  LogIn();
  const auto list = service_.WaitForHttpRequest([](const kivola::test::HttpRequest& r) {
    return r.path == "/service/getaddress.php";
  });
  ASSERT_TRUE(list);
  EXPECT_EQ(list->fields.at("cmd"), QByteArray("list"));
  EXPECT_EQ(list->fields.at("username"), QByteArray("demo"));
  EXPECT_EQ(list->fields.at("password"), QByteArray("demo123"));
}

TEST_F(AccountRoad, AnSmsIsSubmittedAndItsResultArrivesOverSip) {
  CMain& main = LogIn();
  main.OnBnClickedMainFax();
  CMainFax& fax = main.m_mainFax;
  fax.m_comboRecipient->setEditText("13800000001");
  fax.m_editText->setPlainText(QStringLiteral("明天见,好"));
  fax.OnBnClickedSend();
  ASSERT_TRUE(QTest::qWaitFor([&] { return fax.m_staticMessage->text() == "提交完毕"; }, 10000))
      << fax.m_staticMessage->text().toStdString() << service_.Log();
  const auto sent = service_.WaitForHttpRequest([](const kivola::test::HttpRequest& r) {
    return r.path == "/service/softsendsms.php";
  });
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->fields.at("msg"), QStringLiteral("明天见，好").toUtf8());

  fax.m_comboRecipient->setEditText("13900000002");
  service_.SendMessageToClient("60001", "sendmsg,ok,11.40");
  ASSERT_TRUE(QTest::qWaitFor([&] { return fax.m_staticMessage->text() == "短信发送成功"; }, 10000));
  EXPECT_TRUE(fax.m_comboRecipient->currentText().isEmpty());
  EXPECT_EQ(main.m_balanceText->text(), "余额: 11.40元");
  EXPECT_FLOAT_EQ(g_session.balance, 11.4f);
}

}  // namespace
