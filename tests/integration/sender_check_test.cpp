// Who the program hears: logged in with the real engine at the fake service
// on 127.0.0.1 (the server), it is sent replies forged by a hostile host on
// 127.0.0.2 in every way a Via allows, and the server's own replies.
#include <QTest>

#include <string>

#include "app/main_window.h"
#include "app/main_window_ids.h"
#include "app/page_registry.h"
#include "pages/calling/main_phone.h"
#include "pages/calling/main_phone_ids.h"
#include "resources/resource.h"
#include "session/command_channel.h"
#include "session/session_state.h"
#include "session/sip_agent.h"
#include "tests/app/login_fixture.h"
#include "tests/integration/reply_round_trip.h"
#include "tests/support/fake_service.h"
#include "tests/support/ready_bound.h"

using kivola::test::kReadyMs;

namespace {

using kivola::test::FakeService;

constexpr const char* kAccounts = R"("accounts": [
    {"username": "demo", "password": "demo123", "sip_user": "60001",
     "sip_password": "s1p-demo", "balance": "12.5", "plan": "A01"}])";

constexpr const char* kAttacker = "127.0.0.2";

class SenderCheck : public LoginFixture {
 protected:
  // Logs in at a service whose SIP side behaves as `sip` (fixture JSON) says.
  void LogInAt(const std::string& sip = "{}") {
    ASSERT_TRUE(service_.Start("{" + std::string(kAccounts) + ", \"sip\": " + sip + "}")) << service_.LastError();
    WriteServiceIni(QString::fromStdString(service_.HttpBase()));
    InstallSipEngine(nullptr);
    OpenWindow();
    TypeLoginAndPress("demo", "demo123");
    ASSERT_TRUE(QTest::qWaitFor([] { return g_pages.main && g_pages.mainPhone; }, kReadyMs)) << service_.Log();
  }

  // The server's own reply, sent as the service sends it (ending in CR LF);
  // true once the program has acted on it, and so on all sent before.
  bool ServerSetsBalance(const std::string& value) { return ServiceReplyShown(service_, value); }

  std::string Server() const { return "127.0.0.1:" + std::to_string(service_.SipPort()); }

  FakeService service_;
};

// Every reply an attacker would want heard: the end of the program, a box of
// its own text, the account moved to its registrar, a balance.
std::string MovedAccountReply() {
  return std::string("userlogin,ok,60001,s1p-demo,") + kAttacker + ",5060,1.00,A01,x,1,(null)";
}

TEST_F(SenderCheck, RepliesForgedFromAnotherHostAreNotHeard) {
  ASSERT_NO_FATAL_FAILURE(LogInAt());
  struct Forgery {
    const char* name;
    std::string via;   // the top Via as the attacker writes it; "-": its own honest one
    const char* fromUser;
    bool fromAttacker;
  };
  const std::string server = Server();
  const Forgery forgeries[] = {
      {"Via received", "SIP/2.0/UDP 127.0.0.2:{port};received=127.0.0.1;rport", "tovrelbox", true},
      {"Via sent-by", "SIP/2.0/UDP " + server + ";rport", "tovrelbox", true},
      {"Via sent-by and received", "SIP/2.0/UDP " + server + ";received=127.0.0.1", "tovrelbox", true},
      {"rport", "SIP/2.0/UDP 127.0.0.2:{port};rport=" + std::to_string(service_.SipPort()) + ";received=127.0.0.1",
       "tovrelbox", true},
      {"maddr", "SIP/2.0/UDP 127.0.0.2:{port};maddr=127.0.0.1;received=127.0.0.1", "tovrelbox", true},
      {"another host", "-", "tovrelbox", true},
      {"no Via", "", "tovrelbox", true},
      {"another user of the server", "-", "mallory", false},
  };
  const int account = g_session.accountId;
  int marker = 0;
  for (const Forgery& forgery : forgeries) {
    SCOPED_TRACE(forgery.name);
    QJsonObject extra;
    if (forgery.fromAttacker) extra.insert("source_host", kAttacker);
    if (forgery.via != "-") extra.insert("via", QString::fromStdString(forgery.via));
    for (const std::string& body : {std::string("warning,forged"), MovedAccountReply(), std::string("usermoney,666"),
                                    std::string("close")}) {
      service_.SendMessageToClient("60001", QByteArray::fromStdString(body), forgery.fromUser, extra);
    }
    ASSERT_TRUE(ServerSetsBalance(std::to_string(++marker) + ".25")) << service_.Log();
    EXPECT_NE(SipAgent(), nullptr) << "the program still runs";
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_EQ(g_session.serverAddress, server) << "the account stays at the server";
    EXPECT_EQ(g_session.accountId, account);
  }
}

TEST_F(SenderCheck, TheServersOwnRepliesAreHeardAndItsCloseEndsTheRun) {
  ASSERT_NO_FATAL_FAILURE(LogInAt());
  ASSERT_TRUE(ServerSetsBalance("66.60")) << service_.Log();
  service_.SendMessageToClient("60001", "warning,hello");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes_.shown.empty(); }, kReadyMs));
  EXPECT_EQ(boxes_.shown[0].text, "hello");
  service_.SendMessageToClient("60001", "close");
  ASSERT_TRUE(QTest::qWaitFor([] { return SipAgent() == nullptr; }, kReadyMs)) << "the close road ends the engine";
}

// A proxy that challenges every MESSAGE: the command goes again with
// credentials, and the answer to it is the server's.
TEST_F(SenderCheck, TheAnswerToAChallengedCommandIsHeard) {
  ASSERT_NO_FATAL_FAILURE(LogInAt(R"({"challenge_messages": 407})"));
  SendServiceCommand(PingCommand());
  ASSERT_TRUE(QTest::qWaitFor(
      [] { return g_pages.mainPhone->ItemText(IDC_PHONE_SPEED) == QStringLiteral("网速: 极好(50ms)"); }, kReadyMs))
      << service_.Log();
  int sent = 0;
  for (const auto& request : service_.Requests()) sent += request.method == "MESSAGE" && !request.retransmission;
  EXPECT_GE(sent, 2) << "challenged, then sent with credentials";
}

// The login names the server "localhost": the program resolves it and hears
// the replies that come from its address, and still no forged one.
TEST_F(SenderCheck, AServerNamedByAHostNameIsHeardAtItsAddress) {
  ASSERT_NO_FATAL_FAILURE(LogInAt(R"({"server_host": "localhost"})"));
  EXPECT_EQ(g_session.serverHost, "localhost");
  ASSERT_TRUE(ServerSetsBalance("3.50")) << service_.Log();
  service_.SendMessageToClient("60001", "usermoney,666", "tovrelbox",
                               {{"source_host", kAttacker}, {"via", "SIP/2.0/UDP localhost:{port};rport"}});
  service_.SendMessageToClient("60001", "usermoney,667", "tovrelbox",
                               {{"source_host", kAttacker}, {"via", "SIP/2.0/UDP 127.0.0.2:{port};received=127.0.0.1"}});
  ASSERT_TRUE(ServerSetsBalance("4.50")) << service_.Log();
}

}  // namespace
