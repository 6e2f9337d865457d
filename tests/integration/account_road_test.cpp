// The account pages' roads end to end, logged in against the fake service
// with the real SIP engine: the address book filled by the HTTP list and by
// the "addr" reply in either order, an SMS with its "sendmsg" result, the
// account information by the "userinfo" reply, and a mobile bound over HTTP
// and unbound with "setbindphone".
#include <QComboBox>
#include <QLineEdit>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>

#include "app/main_window.h"
#include "pages/main_window_ids.h"
#include "pages/page_registry.h"
#include "pages/account/bind.h"
#include "pages/account/info.h"
#include "pages/account/main_fax.h"
#include "pages/calling/main_callback.h"
#include "resources/resource.h"
#include "platform/core/workers.h"
#include "session/address_book.h"
#include "session/database.h"
#include "session/session_state.h"
#include "session/sip_agent.h"
#include "tests/app/login_fixture.h"
#include "tests/integration/reply_round_trip.h"
#include "tests/support/demo_service.h"
#include "tests/support/fake_service.h"
#include "tests/support/ready_bound.h"

using kivola::test::kReadyMs;

namespace {

using kivola::test::FakeService;
using kivola::test::StartDemoService;

// The demo account's fields, given as JSON members without enclosing braces. Its three contacts
// are the book the HTTP list must leave, in this order. The bound phone is what the bind dialog
// opens with. The balance, plan and meetme size are what the information dialog shows.
constexpr const char* kDemoAccount = R"(
     "balance": "12.50", "plan": "全时标准", "bound_phone": "13800138000", "meetme_size": "10",
     "contacts": [{"name": "张三", "phone": "13800000001"}, {"name": "A&B's", "phone": "02012345678"},
                  {"name": "李四", "phone": "13900000002"}])";

// The contacts of kDemoAccount in their order, including a name with an ampersand and an
// apostrophe.
const std::vector<Contact> kListBook = {
    {"张三", "13800000001"}, {"A&B's", "02012345678"}, {"李四", "13900000002"}};
// The items of the "addr" reply scripted in SetUp, in the reply's order.
const std::vector<Contact> kReplyBook = {{"王五", "13700000003"}, {"O'Neil & Co", "13600000004"}};

class AccountRoad : public LoginFixture {
 protected:
  void SetUp() override {
    LoginFixture::SetUp();
    // With "sms_result_reply" set to false, the SMS test sends the "sendmsg" result itself with
    // SendMessageToClient.
    ASSERT_TRUE(StartDemoService(service_, {.account = kDemoAccount, .fixture = R"("sms_result_reply": false)"}))
        << service_.LastError();
    // The service's "addr" reply, told apart from its HTTP list, ended with a
    // line end as user agents end their bodies.
    service_.ScriptReply("getaddr", {"addr,王五|13700000003,O'Neil & Co|13600000004\r\n"});
  }

  // Logs in; a main window that does not open stops the test.
  void LogIn() {
    // The engine is installed before the window opens, so the login already goes through it.
    InstallSipEngine(nullptr);
    OpenWindow();
    TypeLoginAndPress("demo", "demo123");
    // An ASSERT inside a void helper only returns from LogIn, so every test wraps the call in
    // ASSERT_NO_FATAL_FAILURE to stop there.
    ASSERT_TRUE(QTest::qWaitFor([] { return g_pages.main != nullptr; }, kReadyMs)) << service_.Log();
  }

  // Reads the in-memory database's address rows for "demo", ordered by id so that the order is the
  // order of insertion.
  static std::vector<Contact> Book() {
    std::vector<Contact> rows;
    const auto query = g_memDb.Prepare("SELECT name, phone FROM address WHERE username=? ORDER BY id");
    query->Bind(1, "demo");
    while (query->NextRow()) rows.push_back({query->ColumnText(0), query->ColumnText(1)});
    return rows;
  }

  // Polls until the whole book equals `expected`, false after kReadyMs. A book holding both lists,
  // five rows, never matches either.
  bool BookBecomes(const std::vector<Contact>& expected) {
    return QTest::qWaitFor([&] { return Book() == expected; }, kReadyMs);
  }

  FakeService service_;
};

// The list answers at login. Firing the getaddr timer then sends the command, and the scripted
// reply must replace the three rows with its two.
TEST_F(AccountRoad, TheListFirstThenTheReplyLeavesTheReplysBookOnce) {
  ASSERT_NO_FATAL_FAILURE(LogIn());
  CMain& main = *g_pages.main;
  ASSERT_TRUE(BookBecomes(kListBook)) << service_.Log();
  ASSERT_TRUE(main.FireTimer(TIMER_MAIN_GETADDR)) << "getaddr had not gone out yet";
  ASSERT_TRUE(BookBecomes(kReplyBook)) << service_.Log();
  // The reply ends in "\r\n", which must be cut off the last phone.
  EXPECT_EQ(Book().back().phone, "13600000004") << "the body's line end is no part of the last phone";
  EXPECT_TRUE(g_session.addrImported);

  main.OnBnClickedMainAddress();
  QTreeWidget* list = main.m_mainAddress.m_listContacts;
  ASSERT_EQ(list->topLevelItemCount(), 2);
  // Column 1 holds the name, and the page lists the contacts in the reverse of the reply's order.
  EXPECT_EQ(list->topLevelItem(0)->text(1), "O'Neil & Co") << "the reply's last item lists first";
}

TEST_F(AccountRoad, TheReplyFirstThenALateListLeavesTheListsBookOnce) {
  // The list form (cmd=list) is held back 1500 ms, so the reply, fired right after login, lands
  // first.
  service_.ScriptForm("/service/getaddress.php", {},
                      {{"match", QJsonObject{{"cmd", "list"}}}, {"mode", "delay"}, {"delay_ms", 1500}});
  ASSERT_NO_FATAL_FAILURE(LogIn());
  CMain& main = *g_pages.main;
  ASSERT_TRUE(main.FireTimer(TIMER_MAIN_GETADDR));
  ASSERT_TRUE(BookBecomes(kReplyBook)) << service_.Log();
  // The late list replaces the reply's rows instead of adding to them.
  ASSERT_TRUE(BookBecomes(kListBook)) << "each contact once, not both books";
  // Stops and joins every worker, so no running work can change the book before the check.
  platform::Workers::Instance().AbortAndJoin();
  EXPECT_EQ(Book(), kListBook);

  // A second "addr" reply in the same run changes nothing, not even later:
  // handled, with whatever it started.
  service_.SendMessageToClient("60001", "addr,later|1");
  ASSERT_TRUE(ServiceReplyShown(service_, "7.25")) << service_.Log();
  // Waits until no worker runs, so whatever the second reply started has finished before the book
  // is read.
  ASSERT_TRUE(QTest::qWaitFor([] { return platform::Workers::Instance().Running() == 0; }, kReadyMs));
  EXPECT_EQ(Book(), kListBook);
}

TEST_F(AccountRoad, TheListFormCarriesTheLoginAsTheServiceReadsIt) {
  ASSERT_NO_FATAL_FAILURE(LogIn());
  // Yields a request that tests false when none matching came in kReadyMs.
  const auto list = service_.WaitForHttpRequest([](const kivola::test::HttpRequest& r) {
    return r.path == "/service/getaddress.php";
  });
  ASSERT_TRUE(list);
  // The form carries the command and the login exactly as typed at the login page.
  EXPECT_EQ(list->fields.at("cmd"), QByteArray("list"));
  EXPECT_EQ(list->fields.at("username"), QByteArray("demo"));
  EXPECT_EQ(list->fields.at("password"), QByteArray("demo123"));
}

TEST_F(AccountRoad, AnSmsIsSubmittedAndItsResultArrivesOverSip) {
  ASSERT_NO_FATAL_FAILURE(LogIn());
  CMain& main = *g_pages.main;
  main.OnBnClickedMainFax();
  CMainFax& fax = main.m_mainFax;
  fax.m_comboRecipient->setEditText("13800000001");
  // The text has an ASCII comma. The form field checked below must carry the full-width comma
  // instead, e.g. "明天见,好" goes out as "明天见，好" in UTF-8.
  fax.m_editText->setPlainText(QStringLiteral("明天见,好"));
  fax.OnBnClickedSend();
  // This status follows the HTTP submission, before any SIP result.
  ASSERT_TRUE(QTest::qWaitFor([&] { return fax.m_staticMessage->text() == "提交完毕"; }, kReadyMs))
      << fax.m_staticMessage->text().toStdString() << service_.Log();
  const auto sent = service_.WaitForHttpRequest([](const kivola::test::HttpRequest& r) {
    return r.path == "/service/softsendsms.php";
  });
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->fields.at("msg"), QStringLiteral("明天见，好").toUtf8());

  // The recipient is changed before the result comes. The "sendmsg,ok" reply then empties the box
  // all the same, and its 11.40 becomes the balance label and g_session.balance.
  fax.m_comboRecipient->setEditText("13900000002");
  service_.SendMessageToClient("60001", "sendmsg,ok,11.40");
  ASSERT_TRUE(QTest::qWaitFor([&] { return fax.m_staticMessage->text() == "短信发送成功"; }, kReadyMs));
  EXPECT_TRUE(fax.m_comboRecipient->currentText().isEmpty());
  EXPECT_EQ(main.m_balanceText->text(), "余额: 11.40元");
  // The session keeps the balance as a float, hence the float comparison.
  EXPECT_FLOAT_EQ(g_session.balance, 11.4f);
}

TEST_F(AccountRoad, TheAccountInformationArrivesAsTheUserinfoReply) {
  // The information form stays silent: what the dialog shows comes over SIP.
  service_.ScriptForm("/service/getuserinfo.php", {}, {{"mode", "silent"}});
  ASSERT_NO_FATAL_FAILURE(LogIn());
  CMain& main = *g_pages.main;
  // The click opens the information page at once, so g_pages.info is already set.
  QTest::mouseClick(main.Item(IDC_MAIN_ACCOUNT_INFO), Qt::LeftButton);
  ASSERT_NE(g_pages.info, nullptr);
  CInfo& info = *g_pages.info;
  // A non-empty login name marks the moment the userinfo reply has been applied.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !info.ItemText(IDC_INFO_LOGIN_NAME).isEmpty(); }, kReadyMs))
      << service_.Log();
  EXPECT_EQ(info.ItemText(IDC_INFO_LOGIN_NAME), "登陆名称:  demo");
  EXPECT_EQ(info.ItemText(IDC_INFO_BALANCE), "账户金额:  12.50元");
  EXPECT_EQ(info.ItemText(IDC_INFO_PLAN), "套餐类型:  全时标准") << "the plan in UTF-8";
  EXPECT_EQ(info.ItemText(IDC_INFO_PROTECTION), "密码安全:  没有保护");
  EXPECT_EQ(info.ItemText(IDC_INFO_MEETME_SIZE), "会议最多人数:  10人");
  const auto command = service_.WaitForMessage(
      [](const kivola::test::ServiceMessage& m) { return m.body.startsWith("getuserinfo"); });
  ASSERT_TRUE(command);
  // The command goes out over SIP with the account number and the SIP user name.
  EXPECT_EQ(command->body, QByteArray("getuserinfo,60001,s1p-demo"));
}

TEST_F(AccountRoad, AMobileIsBoundOverHttpAndUnboundWithTheCommand) {
  ASSERT_NO_FATAL_FAILURE(LogIn());
  CMain& main = *g_pages.main;
  main.OnBnClickedMainCallback();
  CMainCallback& callback = main.m_mainCallback;
  // Each call clicks the bind button again and reads g_pages.bind afresh.
  auto openBind = [&callback]() -> CBind& {
    QTest::mouseClick(callback.Item(IDC_CALLBACK_BIND_PHONE), Qt::LeftButton);
    return *g_pages.bind;
  };
  CBind& bind = openBind();
  EXPECT_EQ(bind.m_editPhone->text(), "13800138000") << "as the login answer gave it";
  bind.m_editPhone->setText("13900000007");
  // OK with a new number binds it over HTTP. The dialog closes and the session and the own-number
  // combo take the number.
  QTest::mouseClick(bind.Item(IDC_BIND_OK), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !bind.IsOpen(); }, kReadyMs)) << service_.Log();
  EXPECT_EQ(g_session.boundPhone, "13900000007");
  EXPECT_EQ(callback.m_comboOwnNumber->itemText(0), "13900000007");

  CBind& unbind = openBind();
  // An empty number with OK is the unbind, and it sends "setbindphone" instead.
  unbind.m_editPhone->clear();
  QTest::mouseClick(unbind.Item(IDC_BIND_OK), Qt::LeftButton);
  const auto command = service_.WaitForMessage(
      [](const kivola::test::ServiceMessage& m) { return m.body.startsWith("setbindphone"); });
  ASSERT_TRUE(command) << service_.Log();
  EXPECT_EQ(command->body, QByteArray("setbindphone,60001,s1p-demo,tovrel"));
  // Finds the first "setbindphone,ok" message in the service's sent list and passes only once its
  // status is 200, i.e. the program answered it.
  ASSERT_TRUE(QTest::qWaitFor(
      [this] {
        const QJsonArray sent = service_.Control("GET", "sent-messages")["messages"].toArray();
        for (const auto& message : sent) {
          const QJsonObject m = message.toObject();
          if (m["body"].toString().startsWith("setbindphone,ok")) return m["status"].toInt() == 200;
        }
        return false;
      },
      kReadyMs))
      << "the service's confirmation reached the program";
  // After the confirmation the bound phone is empty and the combo has no items left.
  EXPECT_EQ(g_session.boundPhone, "");
  EXPECT_EQ(callback.m_comboOwnNumber->count(), 0);
}

}  // namespace
