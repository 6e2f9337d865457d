// Who the program hears: logged in with the real engine at the fake service
// on 127.0.0.1 (the server), it is sent replies forged by a hostile host on
// 127.0.0.2, or from another port of the server's own address, in every way
// a Via allows, and the server's own replies, once and merged. Each is
// heard the same whoever reads it off the socket: the program, which takes
// every MESSAGE it finds there, or the engine, which reads one that comes
// while it reads its socket (here it reads them all).
#include <QJsonArray>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "pages/calling/main_phone.h"
#include "pages/calling/main_phone_ids.h"
#include "pages/main_window_ids.h"
#include "pages/page_registry.h"
#include "resources/resource.h"
#include "session/command_channel.h"
#include "session/session_state.h"
#include "session/sip_agent.h"
#include "sip/sip_socket.h"
#include "tests/app/login_fixture.h"
#include "tests/integration/reply_round_trip.h"
#include "tests/support/demo_service.h"
#include "tests/support/fake_service.h"
#include "tests/support/ready_bound.h"

using kivola::test::kReadyMs;

namespace {

using kivola::test::FakeService;
using kivola::test::StartDemoService;

constexpr const char* kAttacker = "127.0.0.2";

// Who reads the service's MESSAGEs off the engine's socket.
enum class Reader { Program, Engine };

std::string ReaderName(const ::testing::TestParamInfo<Reader>& info) {
  return info.param == Reader::Program ? "Program" : "Engine";
}

class SenderCheck : public LoginFixture {
 protected:
  void TearDown() override {
    LoginFixture::TearDown();
    qunsetenv("KIVOLA_ENGINE_READS_MESSAGES");
  }

  // Logs in at a service whose SIP side behaves as `sip` (fixture JSON)
  // says, with the MESSAGEs read by `reader`.
  void LogInAt(const std::string& sip = "{}", Reader reader = Reader::Program) {
    if (reader == Reader::Engine) qputenv("KIVOLA_ENGINE_READS_MESSAGES", "1");
    ASSERT_TRUE(StartDemoService(service_, {.fixture = "\"sip\": " + sip})) << service_.LastError();
    InstallSipEngine(nullptr);
    OpenWindow();
    TypeLoginAndPress("demo", "demo123");
    ASSERT_TRUE(QTest::qWaitFor([] { return g_pages.main && g_pages.mainPhone; }, kReadyMs)) << service_.Log();
  }

  QString Balance() const { return g_pages.main->ItemText(IDC_MAIN_BALANCE); }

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

class SenderCheckByReader : public SenderCheck, public ::testing::WithParamInterface<Reader> {};

INSTANTIATE_TEST_SUITE_P(Readers, SenderCheckByReader, ::testing::Values(Reader::Program, Reader::Engine), ReaderName);

TEST_P(SenderCheckByReader, RepliesForgedFromAnotherHostAreNotHeard) {
  ASSERT_NO_FATAL_FAILURE(LogInAt("{}", GetParam()));
  struct Forgery {
    const char* name;
    std::string via;  // the top Via as the attacker writes it; "-": its own honest one
    const char* fromUser;
    const char* sourceHost;  // where it is sent from; null: the server's own socket
  };
  const std::string server = Server();
  const std::string serverPort = std::to_string(service_.SipPort());
  // The server's address, but a socket of its own: another port.
  const char* const sameAddress = "127.0.0.1";
  const Forgery forgeries[] = {
      {"Via received", "SIP/2.0/UDP 127.0.0.2:{port};received=127.0.0.1;rport", "tovrelbox", kAttacker},
      {"Via sent-by", "SIP/2.0/UDP " + server + ";rport", "tovrelbox", kAttacker},
      {"Via sent-by and received", "SIP/2.0/UDP " + server + ";received=127.0.0.1", "tovrelbox", kAttacker},
      {"rport", "SIP/2.0/UDP 127.0.0.2:{port};rport=" + serverPort + ";received=127.0.0.1", "tovrelbox", kAttacker},
      {"maddr", "SIP/2.0/UDP 127.0.0.2:{port};maddr=127.0.0.1;received=127.0.0.1", "tovrelbox", kAttacker},
      {"another host", "-", "tovrelbox", kAttacker},
      {"no Via", "", "tovrelbox", kAttacker},
      {"another user of the server", "-", "mallory", nullptr},
      {"the server's address, another port, its honest Via", "-", "tovrelbox", sameAddress},
      {"the server's address, another port, a Via naming the server's port", "SIP/2.0/UDP " + server + ";rport",
       "tovrelbox", sameAddress},
      {"the server's address, another port, a Via without rport", "SIP/2.0/UDP " + server, "tovrelbox", sameAddress},
      {"the server's address, another port, rport naming the server's",
       "SIP/2.0/UDP " + server + ";rport=" + serverPort, "tovrelbox", sameAddress},
      {"the server's address, another port, no Via", "", "tovrelbox", sameAddress},
  };
  const int account = g_session.accountId;
  int marker = 0;
  for (const Forgery& forgery : forgeries) {
    SCOPED_TRACE(forgery.name);
    QJsonObject extra;
    if (forgery.sourceHost) extra.insert("source_host", forgery.sourceHost);
    if (forgery.via != "-") extra.insert("via", QString::fromStdString(forgery.via));
    for (const std::string& body :
         {std::string("warning,forged"), MovedAccountReply(), std::string("usermoney,666"), std::string("close")}) {
      service_.SendMessageToClient("60001", QByteArray::fromStdString(body), forgery.fromUser, extra);
    }
    ASSERT_TRUE(ServerSetsBalance(std::to_string(++marker) + ".25")) << service_.Log();
    EXPECT_NE(SipAgent(), nullptr) << "the program still runs";
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_EQ(g_session.serverAddress, server) << "the account stays at the server";
    EXPECT_EQ(g_session.accountId, account);
  }
}

TEST_P(SenderCheckByReader, TheServersOwnRepliesAreHeardAndItsCloseEndsTheRun) {
  ASSERT_NO_FATAL_FAILURE(LogInAt("{}", GetParam()));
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
  for (const auto& request : service_.Requests()) {
    if (request.method != "MESSAGE") continue;
    sent += !request.retransmission;
    // As a routing proxy reads it: the server's host and its own port.
    EXPECT_EQ(request.uri.toStdString(), "sip:tovrelbox@" + Server());
    EXPECT_EQ(request.raw.value("to_uri").toString().toStdString(), "sip:tovrelbox@" + Server());
  }
  EXPECT_GE(sent, 2) << "challenged, then sent with credentials";
}

// A burst of the server's replies, all sent before the program reads one
// (as many as its socket's queue holds, more than the kernel's usual queue
// does where the program may grow it): every one is answered and reaches
// the main window, in order.
TEST_F(SenderCheck, EveryReplyOfABurstIsHeardInOrder) {
  ASSERT_NO_FATAL_FAILURE(LogInAt());
  const std::unique_ptr<sip::SipSocket> socket = sip::SipSocket::BoundTo(SipAgent()->LocalPort());
  ASSERT_TRUE(socket);
  // A reply takes some 1.4 KB of the queue.
  const int kBurst = std::min(600, socket->ReceiveQueueBytes() / 1500);
  QJsonArray bodies;
  for (int i = 0; i < kBurst; ++i) bodies.append(QString("usermoney,%1.00").arg(1000 + i));
  const int id = service_.Control("POST", "send-burst", {{"to_user", "60001"}, {"bodies", bodies}, {"window", kBurst}})
                     .value("id")
                     .toInt();
  QJsonObject burst;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        burst = service_.Control("GET", "bursts?id=" + std::to_string(id));
        return burst.value("answered").toInt() == kBurst;
      },
      kReadyMs))
      << burst.value("answered").toInt() << " of " << kBurst << " answered";
  EXPECT_EQ(burst.value("ok").toInt(), kBurst);
  // A reply is answered where it is read, before the window is told: the
  // last ones may still be on their way to it.
  const QString last = QString("余额: %1.00元").arg(1000 + kBurst - 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Balance() == last; }, kReadyMs))
      << Balance().toStdString() << ": the last one was shown last";
}

// The login names the server "localhost": the program resolves it and hears
// the replies that come from its address, and still no forged one.
TEST_P(SenderCheckByReader, AServerNamedByAHostNameIsHeardAtItsAddress) {
  ASSERT_NO_FATAL_FAILURE(LogInAt(R"({"server_host": "localhost"})", GetParam()));
  EXPECT_EQ(g_session.serverHost, "localhost");
  ASSERT_TRUE(ServerSetsBalance("3.50")) << service_.Log();
  service_.SendMessageToClient("60001", "usermoney,666", "tovrelbox",
                               {{"source_host", kAttacker}, {"via", "SIP/2.0/UDP localhost:{port};rport"}});
  service_.SendMessageToClient(
      "60001", "usermoney,667", "tovrelbox",
      {{"source_host", kAttacker}, {"via", "SIP/2.0/UDP 127.0.0.2:{port};received=127.0.0.1"}});
  ASSERT_TRUE(ServerSetsBalance("4.50")) << service_.Log();
}

// A reply that reaches the program twice, the second time under a new
// branch (a forking proxy's merged request), is obeyed once: one box. The
// program answers the copy 482 Loop Detected; the engine, when the copy
// came while it read its socket, answers it its own way.
TEST_P(SenderCheckByReader, AMergedReplyIsObeyedOnce) {
  ASSERT_NO_FATAL_FAILURE(LogInAt("{}", GetParam()));
  const int first = service_.SendMessageToClient("60001", "warning,once");
  ASSERT_TRUE(QTest::qWaitFor([&] { return service_.SentMessageStatus(first) == 200; }, kReadyMs)) << service_.Log();
  const int merged = service_.Control("POST", "send-merged", {{"id", first}}).value("id").toInt();
  ASSERT_TRUE(QTest::qWaitFor([&] { return service_.SentMessageStatus(merged) != 0; }, kReadyMs)) << service_.Log();
  if (GetParam() == Reader::Program) {
    EXPECT_EQ(service_.SentMessageStatus(merged), 482);
  }
  ASSERT_TRUE(ServerSetsBalance("7.25")) << service_.Log();
  ASSERT_EQ(boxes_.shown.size(), 1u) << "obeyed once";
  EXPECT_EQ(boxes_.shown[0].text, "once");
}

}  // namespace
