// The engine's SIP socket as peers use it: replies in bursts, senders that
// lie in their Via, commands to a server on a port of its own, challenges and
// lost answers, and requests the program serves no event for. The peer is a
// plain UDP socket on 127.0.0.1 that writes every byte itself.
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "sip/sip_socket.h"
#include "sip/sip_text.h"
#include "tests/sip/engine_probe.h"
#include "tests/sip/engine_test_support.h"
#include "tests/sip/raw_peer.h"
#include "tests/sip/sipp_peer.h"

namespace siptest {
namespace {

constexpr char kUser[] = "1001";
constexpr char kPassword[] = "s3cret-Pw";

std::string FirstLine(const std::string& datagram) { return datagram.substr(0, datagram.find("\r\n")); }

std::string Md5(const std::string& text) {
  return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5).toHex().toStdString();
}

// A parameter of a Digest header value: `name="value"` or `name=value`.
std::string DigestParameter(std::string_view header, const std::string& name) {
  for (size_t at = header.find(name + "="); at != std::string_view::npos; at = header.find(name + "=", at + 1)) {
    if (at > 0 && header[at - 1] != ' ' && header[at - 1] != ',') continue;
    std::string_view value = header.substr(at + name.size() + 1);
    if (!value.empty() && value.front() == '"') return std::string(value.substr(1, value.find('"', 1) - 1));
    return std::string(value.substr(0, value.find_first_of(", \r")));
  }
  return {};
}

std::string WithoutBranch(std::string_view via) {
  std::string text(via);
  const size_t at = text.find(";branch=");
  if (at != std::string::npos)
    text.erase(at, text.find(';', at + 1) == std::string::npos ? std::string::npos : text.find(';', at + 1) - at);
  return text;
}

class EngineSocket : public ::testing::Test {
 protected:
  // The engine with a service account whose server is `server`.
  int AddAccountAt(const RawPeer& server) { return engine_.AddServiceAccount(server.address(), kUser, kPassword); }
  void Command(int account, const RawPeer& server, const std::string& body) {
    ASSERT_EQ(engine_->SendMessage(account, "sip:tovrelbox@" + server.address(), body), 0);
  }

  EngineProbe probe_;
  EngineUnderTest engine_{&probe_};
};

// As many as the socket's queue holds (three times what the kernel's usual
// queue does, where the process may grow it), all sent before the engine
// reads any: none is lost, each is answered once and reaches the pager in
// order, with its source as the kernel saw it.
TEST_F(EngineSocket, ABurstOfRepliesIsTakenWholeInOrderWithItsRealSource) {
  RawPeer service;
  const std::unique_ptr<sip::SipSocket> socket = sip::SipSocket::BoundTo(engine_->LocalPort());
  ASSERT_TRUE(socket);
  // A datagram of this size takes some 1.3 KB of the queue.
  const size_t kBurst = std::min(1000, socket->ReceiveQueueBytes() / 1500);
  for (size_t i = 0; i < kBurst; ++i) {
    service.SendTo(engine_->LocalPort(), MessageRequest(service.address(), engine_.address(),
                                                        "usermoney," + std::to_string(i), "burst" + std::to_string(i)));
  }
  ASSERT_TRUE(PumpUntil([&] { return probe_.pagers.size() >= kBurst; }, 60000))
      << probe_.pagers.size() << " of " << kBurst << " reached the pager";
  int outOfOrder = 0;
  for (size_t i = 0; i < kBurst; ++i) {
    outOfOrder += probe_.pagers[i].body != "usermoney," + std::to_string(i);
    EXPECT_EQ(probe_.pagers[i].sourceHost, "127.0.0.1");
    EXPECT_EQ(probe_.pagers[i].sourcePort, service.port());
  }
  EXPECT_EQ(outOfOrder, 0);
  std::set<std::string> answered;
  while (answered.size() < kBurst) {
    const std::optional<std::string> answer = service.ReceiveResponse(10000);
    ASSERT_TRUE(answer) << answered.size() << " of " << kBurst << " answered";
    EXPECT_EQ(FirstLine(*answer).substr(0, 12), "SIP/2.0 200 ");
    answered.insert(std::string(sip::SipHeaderValue(*answer, "Call-ID")));
  }
}

// Replies that come while the engine works (between its looks at an empty
// socket and its reads, in every turn): each is reported once, in order,
// with the source the kernel saw, none from nowhere.
TEST_F(EngineSocket, EveryReplyOfASteadyStreamIsReportedWithItsSource) {
  RawPeer service;
  constexpr int kStream = 3000;
  const int port = engine_->LocalPort();
  const std::string from = service.address();
  const std::string to = engine_.address();
  std::thread sender([&] {
    for (int i = 0; i < kStream; ++i) {
      service.SendTo(port, MessageRequest(from, to, "usermoney," + std::to_string(i), "steady" + std::to_string(i)));
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  const bool all = PumpUntil([&] { return probe_.pagers.size() >= kStream; }, 120000);
  sender.join();
  ASSERT_TRUE(all) << probe_.pagers.size() << " of " << kStream << " reached the pager";
  int unknown = 0;
  int outOfOrder = 0;
  for (int i = 0; i < kStream; ++i) {
    unknown += probe_.pagers[i].sourcePort != service.port() || probe_.pagers[i].sourceHost != "127.0.0.1";
    outOfOrder += probe_.pagers[i].body != "usermoney," + std::to_string(i);
  }
  EXPECT_EQ(unknown, 0) << "reported without the source they came from";
  EXPECT_EQ(outOfOrder, 0);
}

// A forger writes any Via it likes; what the engine reports as the source is
// where the datagram came from, and the answer goes back there.
TEST_F(EngineSocket, ASendersViaIsNotItsSource) {
  RawPeer forger;
  struct Case {
    const char* via;
    std::vector<std::string> addresses;  // of the top Via, as the engine completed it
    const char* answeredVia;             // the answer's top Via up to its branch
  };
  const Case cases[] = {
      {"SIP/2.0/UDP 127.0.0.1:5060;rport", {"127.0.0.1"}, "SIP/2.0/UDP 127.0.0.1:5060;rport={port}"},
      {"SIP/2.0/UDP 10.9.8.7:5060;rport",
       {"10.9.8.7", "127.0.0.1"},
       "SIP/2.0/UDP 10.9.8.7:5060;rport={port};received=127.0.0.1"},
      {"SIP/2.0/UDP 10.9.8.7:5060;received=10.9.8.7;rport",
       {"10.9.8.7", "127.0.0.1"},
       "SIP/2.0/UDP 10.9.8.7:5060;received=127.0.0.1;rport={port}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.via);
    probe_.pagers.clear();
    const std::string callId = "forged" + std::to_string(&c - cases);
    forger.SendTo(engine_->LocalPort(), MessageRequest(forger.address(), engine_.address(), "close", callId, c.via));
    ASSERT_TRUE(PumpUntil([&] { return !probe_.pagers.empty(); }));
    EXPECT_EQ(probe_.pagers[0].sourceHost, "127.0.0.1");
    EXPECT_EQ(probe_.pagers[0].sourcePort, forger.port()) << "not the port the Via names";
    EXPECT_EQ(probe_.pagers[0].viaAddresses, c.addresses);
    const std::optional<std::string> answer = forger.ReceiveResponse();
    ASSERT_TRUE(answer) << "answered at its real source";
    std::string expected = c.answeredVia;
    expected.replace(expected.find("{port}"), 6, std::to_string(forger.port()));
    EXPECT_EQ(WithoutBranch(sip::SipHeaderValue(*answer, "Via")), expected);
  }
}

// A request sent again (its answer was lost) is answered again, the same
// way, and reported once.
TEST_F(EngineSocket, ARepeatedRequestIsAnsweredAgainAndReportedOnce) {
  RawPeer service;
  const std::string request = MessageRequest(service.address(), engine_.address(), "usermoney,1", "again");
  service.SendTo(engine_->LocalPort(), request);
  const std::optional<std::string> first = service.ReceiveResponse();
  ASSERT_TRUE(first);
  service.SendTo(engine_->LocalPort(), request);
  const std::optional<std::string> second = service.ReceiveResponse();
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  service.SendTo(engine_->LocalPort(), MessageRequest(service.address(), engine_.address(), "usermoney,2", "next"));
  ASSERT_TRUE(PumpUntil([&] { return probe_.pagers.size() >= 2; }));
  EXPECT_EQ(probe_.pagers[0].body, "usermoney,1");
  EXPECT_EQ(probe_.pagers[1].body, "usermoney,2") << "the repeat was not reported";
}

// A routing proxy takes a request to the host and port of its Request-URI:
// a command names the server's port there and in its To; a challenge (401
// from a registrar, 407 from a proxy, with or without qop) is answered once
// with the account's credentials.
TEST_F(EngineSocket, CommandsNameTheServersPortAndAnswerItsChallenge) {
  struct Case {
    int status;
    const char* challenge;      // header name
    const char* authorization;  // what answers it
    const char* qop;
  };
  const Case cases[] = {{407, "Proxy-Authenticate", "Proxy-Authorization", "auth"},
                        {401, "WWW-Authenticate", "Authorization", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    RawPeer server;
    const int account = AddAccountAt(server);
    const std::string uri = "sip:tovrelbox@" + server.address();
    Command(account, server, "ping,1001");
    const std::optional<std::string> first = server.ReceiveRequest("MESSAGE");
    ASSERT_TRUE(first);
    EXPECT_EQ(FirstLine(*first), "MESSAGE " + uri + " SIP/2.0");
    EXPECT_EQ(sip::SipHeaderValue(*first, "To"), "<" + uri + ">");
    const std::string from = "<sip:1001@" + server.address() + ">;tag=";
    EXPECT_EQ(sip::SipHeaderValue(*first, "From").substr(0, from.size()), from);
    EXPECT_EQ(sip::SipHeaderValue(*first, "User-Agent"), "KIVOLA 20110321");
    EXPECT_EQ(first->substr(first->find("\r\n\r\n") + 4), "ping,1001");
    const std::string nonce = "n0nce" + std::to_string(c.status);
    std::string challenge = std::string(c.challenge) + ": Digest realm=\"kivola.test\", nonce=\"" + nonce + "\"";
    if (*c.qop) challenge += ", qop=\"auth,auth-int\"";
    server.SendTo(engine_->LocalPort(),
                  ResponseTo(*first, c.status, "Unauthorized", challenge + ", algorithm=MD5\r\n"));

    const std::optional<std::string> again = server.ReceiveRequest("MESSAGE");
    ASSERT_TRUE(again);
    EXPECT_EQ(FirstLine(*again), "MESSAGE " + uri + " SIP/2.0");
    EXPECT_EQ(sip::SipHeaderValue(*again, "Call-ID"), sip::SipHeaderValue(*first, "Call-ID"));
    EXPECT_NE(sip::TopViaBranch(*again), sip::TopViaBranch(*first)) << "a new transaction";
    EXPECT_NE(sip::SipHeaderValue(*again, "CSeq"), sip::SipHeaderValue(*first, "CSeq"));
    const std::string_view credentials = sip::SipHeaderValue(*again, c.authorization);
    ASSERT_FALSE(credentials.empty()) << *again;
    EXPECT_EQ(DigestParameter(credentials, "username"), kUser);
    EXPECT_EQ(DigestParameter(credentials, "uri"), uri);
    const std::string ha1 = Md5(std::string(kUser) + ":kivola.test:" + kPassword);
    const std::string ha2 = Md5("MESSAGE:" + uri);
    const std::string expected = *c.qop ? Md5(ha1 + ":" + nonce + ":" + DigestParameter(credentials, "nc") + ":" +
                                              DigestParameter(credentials, "cnonce") + ":auth:" + ha2)
                                        : Md5(ha1 + ":" + nonce + ":" + ha2);
    EXPECT_EQ(DigestParameter(credentials, "response"), expected) << credentials;
    server.SendTo(engine_->LocalPort(), ResponseTo(*again, 200, "OK"));

    // Answered: the next datagram is the next command, not this one again.
    Command(account, server, "ping,1002");
    const std::optional<std::string> next = server.ReceiveRequest("MESSAGE");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->substr(next->find("\r\n\r\n") + 4), "ping,1002");
    engine_->RemoveAccount(account);
  }
}

// A command whose answer is lost goes again, the same bytes, until the
// server answers; an answer from anywhere else is no answer.
TEST_F(EngineSocket, ACommandGoesAgainUntilTheServerItselfAnswers) {
  RawPeer server;
  RawPeer forger;
  const int account = AddAccountAt(server);
  Command(account, server, "getaddr,1001");
  const std::optional<std::string> first = server.ReceiveRequest("MESSAGE");
  ASSERT_TRUE(first);
  forger.SendTo(engine_->LocalPort(), ResponseTo(*first, 200, "OK"));
  const std::optional<std::string> again = server.ReceiveRequest("MESSAGE");
  ASSERT_TRUE(again) << "sent again after T1";
  EXPECT_EQ(*again, *first);
  server.SendTo(engine_->LocalPort(), ResponseTo(*again, 200, "OK"));
  Command(account, server, "ping,1001");
  const std::optional<std::string> next = server.ReceiveRequest("MESSAGE");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->substr(next->find("\r\n\r\n") + 4), "ping,1001") << "the first is answered";
}

// The program serves no event package, though it lists SUBSCRIBE in its
// Allow: every subscription is answered, with 489 Bad Event.
TEST_F(EngineSocket, ASubscriptionToAnEventTheProgramDoesNotServeGets489) {
  RawPeer peer;
  for (const char* event : {"dialog", "message-summary", "kivola-unknown"}) {
    SCOPED_TRACE(event);
    const std::string callId = std::string("sub-") + event;
    peer.SendTo(engine_->LocalPort(),
                "SUBSCRIBE sip:client@" + engine_.address() + " SIP/2.0\r\n" + "Via: SIP/2.0/UDP " + peer.address() +
                    ";branch=z9hG4bK" + callId + ";rport\r\n" + "From: <sip:watcher@" + peer.address() +
                    ">;tag=w1\r\n" + "To: <sip:client@" + engine_.address() + ">\r\n" + "Call-ID: " + callId + "\r\n" +
                    "CSeq: 1 SUBSCRIBE\r\n" + "Contact: <sip:watcher@" + peer.address() + ">\r\n" + "Event: " + event +
                    "\r\n" + "Expires: 600\r\n" + "Max-Forwards: 70\r\n" + "Content-Length: 0\r\n\r\n");
    const std::optional<std::string> answer = peer.Receive([&](const std::string& datagram) {
      return sip::IsSipResponse(datagram) && sip::SipHeaderValue(datagram, "Call-ID") == callId &&
             datagram.compare(8, 1, "1") != 0;  // a final answer
    });
    ASSERT_TRUE(answer) << "no final answer";
    EXPECT_EQ(FirstLine(*answer).substr(0, 12), "SIP/2.0 489 ");
  }
}

}  // namespace
}  // namespace siptest
