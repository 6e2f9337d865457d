// The address book's requests to the fake service: an added contact sent
// and confirmed, refused (its local row then goes again) or lost (its row
// stays), and the results of a window that has gone told in a box.
#include <QJsonObject>
#include <QObject>
#include <QTest>
#include <memory>

#include "pages/account/address_requests.h"
#include "session/database.h"
#include "session/session_state.h"
#include "tests/pages/account_pages_fixture.h"
#include "tests/support/ready_bound.h"

using kivola::test::kReadyMs;

namespace {

constexpr const char* kFixture = R"({
  "accounts": [{"username": "张三", "password": "密码", "sip_user": "u", "sip_password": "p"}]
})";

class AddressRequestsTest : public AccountPagesTest {
 protected:
  void SetUp() override {
    AccountPagesTest::SetUp();
    g_session.loginName = "张三";
    g_session.loginPassword = "密码";
  }

  // Adds through the service and waits for the result.
  std::optional<AddAddressResult> Add(const Contact& contact) {
    std::optional<AddAddressResult> result;
    QObject asker;
    EXPECT_TRUE(AddContact(&asker, contact, [&result](AddAddressResult r) { result = r; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kReadyMs)) << service_.Log();
    return result;
  }
};

TEST_F(AddressRequestsTest, AConfirmedContactStaysAndReachesTheServiceIntact) {
  ASSERT_NO_FATAL_FAILURE(StartService(kFixture));
  EXPECT_EQ(Add({"A&B's 王", "13800000001"}), AddAddressResult::Confirmed);
  EXPECT_EQ(StoredContacts("张三"), (std::vector<Contact>{{"A&B's 王", "13800000001"}}));
  const auto sent = service_.WaitForHttpRequest(
      [](const kivola::test::HttpRequest& r) { return r.path == "/service/getaddress.php"; });
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->fields.at("cmd"), QByteArray("add"));
  EXPECT_EQ(sent->fields.at("username"), QByteArray("\xD5\xC5\xC8\xFD")) << "张三 in code page 936";
  EXPECT_EQ(sent->fields.at("addrname"), QStringLiteral("A&B's 王").toUtf8());
  EXPECT_EQ(AddAddressResultText(AddAddressResult::Confirmed), "");
}

TEST_F(AddressRequestsTest, ARefusedContactLeavesNoLocalRowAndALostOneStays) {
  ASSERT_NO_FATAL_FAILURE(StartService(kFixture));
  AddContacts({});
  g_session.loginPassword = "wrong";
  EXPECT_EQ(Add({"王五", "13800000002"}), AddAddressResult::Refused);
  EXPECT_TRUE(StoredContacts("张三").empty());
  EXPECT_EQ(AddAddressResultText(AddAddressResult::Refused), "服务器拒绝增加此联系人!");

  // The service takes the request and drops the connection without a word:
  // it may have kept the contact, so the user's row stays.
  g_session.loginPassword = "密码";
  service_.ScriptForm("/service/getaddress.php", {}, {{"match", QJsonObject{{"cmd", "add"}}}, {"mode", "silent"}});
  EXPECT_EQ(Add({"赵六", "13800000003"}), AddAddressResult::Failed);
  EXPECT_EQ(StoredContacts("张三"), (std::vector<Contact>{{"赵六", "13800000003"}}));
  EXPECT_EQ(AddAddressResultText(AddAddressResult::Failed), "与服务器通信异常!");

  service_.Stop();
  EXPECT_EQ(Add({"孙七", "13800000004"}), AddAddressResult::Failed);
  EXPECT_EQ(StoredContacts("张三").size(), 2u) << "no service at all: the row stays too";
}

TEST_F(AddressRequestsTest, AResultWhoseWindowIsGoneIsToldInABoxNamingTheContact) {
  // No service: both requests fail. The add says so in a box; the delete's
  // failure belonged to its page, which is gone.
  bool reported = false;
  auto asker = std::make_unique<QObject>();
  ASSERT_TRUE(AddContact(asker.get(), {"王五", "13800000002"}, [&reported](AddAddressResult) { reported = true; }));
  DeleteAddressThread(asker.get(), {"李四", "13800000003"}, [&reported] { reported = true; });
  asker.reset();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !boxes_.shown.empty(); }, kReadyMs));
  Settle();
  EXPECT_FALSE(reported);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "联系人“王五”(13800000002)未能保存到服务器:与服务器通信异常!");
  EXPECT_EQ(StoredContacts("张三"), (std::vector<Contact>{{"王五", "13800000002"}})) << "what the user typed stays";
}

}  // namespace
