// The engine's SIP socket as peers use it: replies in bursts, senders that
// lie in their Via, requests sent again or merged, commands to a server on a
// port of its own, challenges and lost answers, and requests the program
// serves no event for. The peer is a plain UDP socket on 127.0.0.1 that
// writes every byte itself; what it reads, it reads with belle-sip.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "sip/engine_reads.h"
#include "sip/log_filter.h"
#include "sip/message_reader.h"
#include "sip/sip_socket.h"
#include "tests/sip/engine_probe.h"
#include "tests/sip/engine_test_support.h"
#include "tests/sip/raw_peer.h"
#include "tests/sip/sipp_peer.h"
#include "tests/sip/udp_tap.h"
#include "tests/support/ready_bound.h"

using kivola::test::kReadyMs;

namespace siptest {
namespace {

constexpr char kUser[] = "1001";
constexpr char kPassword[] = "s3cret-Pw";

std::string Md5(const std::string& text) {
  return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5).toHex().toStdString();
}

std::string Text(const char* text) { return text ? text : ""; }

std::string RequestUri(const sip::SipMessage& request) {
  return request.Request() ? UriText(belle_sip_request_get_uri(request.Request())) : "";
}

std::string AddressUri(belle_sip_header_address_t* address) {
  return address ? UriText(belle_sip_header_address_get_uri(address)) : "";
}

unsigned CSeqOf(const sip::SipMessage& message) {
  const auto* cseq = message.Header<belle_sip_header_cseq_t>();
  return cseq ? belle_sip_header_cseq_get_seq_number(cseq) : 0;
}

class EngineSocket : public ::testing::Test {
 protected:
  // The engine with a service account whose server is `server`.
  int AddAccountAt(const RawPeer& server) { return engine_.AddServiceAccount(server.address(), kUser, kPassword); }
  void Command(int account, const RawPeer& server, const std::string& body) {
    ASSERT_EQ(engine_->SendMessage(account, "sip:tovrelbox@" + server.address(), body), 0);
  }
  // The receive queue of the engine's SIP socket, as the kernel gave it.
  int ReceiveQueueBytes() const {
    const std::unique_ptr<sip::SipSocket> socket = sip::SipSocket::BoundTo(engine_->LocalPort());
    return socket ? socket->ReceiveQueueBytes() : 0;
  }

  EngineProbe probe_;
  EngineUnderTest engine_{&probe_};
};

// As many as the socket's queue holds (three times what the kernel's usual
// queue does, where the process may grow it), all sent before the engine
// reads any, twice what the program's reader holds: none is lost, each is
// answered once and reaches the pager in order, with its source as the
// kernel saw it.
TEST_F(EngineSocket, ABurstOfRepliesIsTakenWholeInOrderWithItsRealSource) {
  RawPeer service;
  // A datagram of this size takes some 1.3 KB of the queue.
  const size_t kBurst = std::min(1000, ReceiveQueueBytes() / 1500);
  ASSERT_GT(kBurst, sip::MessageReader::kMostHeld) << "the engine's socket was found, and its queue grown";
  for (size_t i = 0; i < kBurst; ++i) {
    service.SendTo(engine_->LocalPort(), MessageRequest(service.address(), engine_.address(),
                                                        "usermoney," + std::to_string(i), "burst" + std::to_string(i)));
  }
  ASSERT_TRUE(PumpUntil([&] { return probe_.pagers.size() >= kBurst; }, kReadyMs))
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
    const std::optional<std::string> answer = service.ReceiveResponse(kReadyMs);
    ASSERT_TRUE(answer) << answered.size() << " of " << kBurst << " answered";
    const std::optional<sip::SipMessage> read = Read(*answer);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Status(), 200);
    answered.insert(CallIdOf(*read));
  }
}

// While the program's reader is full, its MESSAGEs wait at the socket's
// head as the engine reads its socket: the engine's read must find nothing
// for now, never fail, for a failed read ends every transaction of the
// engine's with that peer. Its REGISTER to the server that sends the burst
// is still answered, and the account registered.
TEST_F(EngineSocket, TheEnginesTransactionWithTheServerOutlivesABurstFromIt) {
  RawPeer server;
  AddAccountAt(server);
  const std::optional<std::string> registration = server.ReceiveRequest("REGISTER", kReadyMs);
  ASSERT_TRUE(registration);
  const size_t kBurst = 2 * sip::MessageReader::kMostHeld;
  for (size_t i = 0; i < kBurst; ++i) {
    server.SendTo(engine_->LocalPort(), MessageRequest(server.address(), engine_.address(),
                                                       "usermoney," + std::to_string(i), "held" + std::to_string(i)));
  }
  ASSERT_TRUE(PumpUntil([&] { return probe_.pagers.size() >= kBurst; }, kReadyMs));
  EXPECT_TRUE(probe_.registrations.empty()) << "the REGISTER failed: " << probe_.registrations.front().statusCode;
  server.SendTo(engine_->LocalPort(), ResponseTo(*registration, 200, "OK", "Expires: 300"));
  ASSERT_TRUE(PumpUntil([&] { return !probe_.registrations.empty(); }, kReadyMs));
  EXPECT_TRUE(probe_.registrations.front().registered) << probe_.registrations.front().statusCode;
}

// Replies that come while the engine works (between the program's looks at
// an empty socket and the engine's reads, in every turn): each is reported
// once, in order, with the source the kernel saw, none from nowhere,
// whichever of the two read it, and on the engine's own thread, though
// other threads read them.
TEST_F(EngineSocket, EveryReplyOfASteadyStreamIsReportedWithItsSource) {
  RawPeer service;
  constexpr int kStream = 3000;
  const std::thread::id engines = std::this_thread::get_id();
  int elsewhere = 0;
  probe_.onPager = [&](const sip::PagerInfo&) { elsewhere += std::this_thread::get_id() != engines; };
  const int port = engine_->LocalPort();
  const std::string from = service.address();
  const std::string to = engine_.address();
  std::thread sender([&] {
    for (int i = 0; i < kStream; ++i) {
      service.SendTo(port, MessageRequest(from, to, "usermoney," + std::to_string(i), "steady" + std::to_string(i)));
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  const bool all = PumpUntil([&] { return probe_.pagers.size() >= kStream; }, 2 * kReadyMs);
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
  EXPECT_EQ(elsewhere, 0) << "reported on another thread than the engine's";
}

// A handler that opens a box spins a loop of its own inside its report: the
// replies read meanwhile wait for it to close, and then come in order; none
// is reported inside another's handler.
TEST_F(EngineSocket, RepliesReadWhileAHandlersBoxIsOpenComeAfterItInOrder) {
  RawPeer service;
  constexpr size_t kReplies = 50;
  bool boxOpen = false;
  int reportedInBox = 0;
  probe_.onPager = [&](const sip::PagerInfo& report) {
    if (boxOpen) {
      ++reportedInBox;
      return;
    }
    if (report.body != "usermoney,0") return;
    boxOpen = true;
    QEventLoop box;  // shown for half a second, long enough for the others to be read
    QTimer::singleShot(500, &box, &QEventLoop::quit);
    box.exec();
    boxOpen = false;
  };
  for (size_t i = 0; i < kReplies; ++i) {
    service.SendTo(engine_->LocalPort(), MessageRequest(service.address(), engine_.address(),
                                                        "usermoney," + std::to_string(i), "box" + std::to_string(i)));
  }
  ASSERT_TRUE(PumpUntil([&] { return probe_.pagers.size() >= kReplies; }, kReadyMs));
  EXPECT_EQ(reportedInBox, 0);
  int outOfOrder = 0;
  for (size_t i = 0; i < kReplies; ++i) outOfOrder += probe_.pagers[i].body != "usermoney," + std::to_string(i);
  EXPECT_EQ(outOfOrder, 0);
}

// What belle-sip reads no MESSAGE in, though its first word says MESSAGE,
// is dropped unanswered, as the engine's stack would drop it; the road goes
// on, and the next reply is heard and answered.
TEST_F(EngineSocket, AMessageBelleSipCannotReadIsDroppedAndTheNextIsHeard) {
  RawPeer service;
  const auto request = [&](const std::string& callId) {
    return MessageRequest(service.address(), engine_.address(), "usermoney,1", callId);
  };
  const auto without = [](std::string text, const std::string& line) {
    return text.erase(text.find(line), line.size());
  };
  std::string longer = request("longer");
  longer.replace(longer.find("Content-Length: 11"), 18, "Content-Length: 99");
  const std::string unreadable[] = {
      "MESSAGE ",
      "MESSAGE sip:client@" + engine_.address() + " SIP/2.0\r\nnothing of SIP\r\n\r\n",
      longer,
      without(request("no-cseq"), "CSeq: 1 MESSAGE\r\n"),
      without(request("no-call-id"), "Call-ID: no-call-id\r\n"),
  };
  for (const std::string& datagram : unreadable) service.SendTo(engine_->LocalPort(), datagram);
  service.SendTo(engine_->LocalPort(), MessageRequest(service.address(), engine_.address(), "usermoney,2", "next"));
  ASSERT_TRUE(PumpUntil([&] { return !probe_.pagers.empty(); }, kReadyMs));
  // Reported in the order they came: none before it was heard.
  EXPECT_EQ(probe_.pagers.front().body, "usermoney,2");
  const std::optional<std::string> answer = service.ReceiveResponse(kReadyMs);
  ASSERT_TRUE(answer);
  const std::optional<sip::SipMessage> read = Read(*answer);
  ASSERT_TRUE(read);
  EXPECT_EQ(CallIdOf(*read), "next") << "the first answer is the next one's";
}

// Nothing of the program sends a datagram to the engine's socket: while it
// idles (ten turns a second) and while a peer sends, every datagram that
// reaches the engine's port is the peer's.
TEST_F(EngineSocket, OnlyPeersSendToTheEnginesPort) {
  UdpTap tap(engine_->LocalPort());
  if (!tap.open()) GTEST_SKIP() << "watching the wire takes a raw socket (root or CAP_NET_RAW)";
  PumpFor(3000);
  const std::vector<std::string> idle = tap.Sources();
  EXPECT_TRUE(idle.empty()) << idle.size() << " datagrams while idle, the first from " << idle.front();
  RawPeer service;
  for (int i = 0; i < 5; ++i) {
    service.SendTo(engine_->LocalPort(), MessageRequest(service.address(), engine_.address(),
                                                        "usermoney," + std::to_string(i), "tap" + std::to_string(i)));
  }
  ASSERT_TRUE(PumpUntil([&] { return probe_.pagers.size() >= 5; }, kReadyMs));
  PumpFor(1000);
  const std::vector<std::string> busy = tap.Sources();
  EXPECT_EQ(busy.size(), 5u) << "the tap sees what reaches the port";
  for (const std::string& source : busy) EXPECT_EQ(source, service.address());
}

// A routing proxy takes a request to the host and port of its Request-URI:
// a command names the server's port there and in its To; a challenge (401
// from a registrar, 407 from a proxy, with or without qop) is answered once
// with the account's credentials.
TEST_F(EngineSocket, CommandsNameTheServersPortAndAnswerItsChallenge) {
  struct Case {
    int status;
    const char* challenge;  // header name
    const char* qop;
  };
  const Case cases[] = {{407, "Proxy-Authenticate", "auth"}, {401, "WWW-Authenticate", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    RawPeer server;
    const int account = AddAccountAt(server);
    const std::string uri = "sip:tovrelbox@" + server.address();
    Command(account, server, "ping,1001");
    const std::optional<std::string> firstBytes = server.ReceiveRequest("MESSAGE", kReadyMs);
    ASSERT_TRUE(firstBytes);
    const std::optional<sip::SipMessage> first = Read(*firstBytes);
    ASSERT_TRUE(first);
    EXPECT_EQ(RequestUri(*first), uri);
    EXPECT_EQ(AddressUri(BELLE_SIP_HEADER_ADDRESS(first->Header<belle_sip_header_to_t>())), uri);
    const auto* from = first->Header<belle_sip_header_from_t>();
    EXPECT_EQ(AddressUri(BELLE_SIP_HEADER_ADDRESS(from)), "sip:1001@" + server.address());
    EXPECT_FALSE(Text(belle_sip_header_from_get_tag(from)).empty());
    const auto* agent = first->Header<belle_sip_header_user_agent_t>();
    ASSERT_TRUE(agent);
    char products[64] = {};
    belle_sip_header_user_agent_get_products_as_string(agent, products, sizeof products);
    EXPECT_STREQ(products, "KIVOLA 20110321");
    EXPECT_EQ(first->Body(), "ping,1001");
    const std::string nonce = "n0nce" + std::to_string(c.status);
    std::string challenge = std::string(c.challenge) + ": Digest realm=\"kivola.test\", nonce=\"" + nonce + "\"";
    if (*c.qop) challenge += ", qop=\"auth,auth-int\"";
    server.SendTo(engine_->LocalPort(),
                  ResponseTo(*firstBytes, c.status, "Unauthorized", challenge + ", algorithm=MD5"));

    const std::optional<std::string> againBytes = server.ReceiveRequest("MESSAGE", kReadyMs);
    ASSERT_TRUE(againBytes);
    const std::optional<sip::SipMessage> again = Read(*againBytes);
    ASSERT_TRUE(again);
    EXPECT_EQ(RequestUri(*again), uri);
    EXPECT_EQ(CallIdOf(*again), CallIdOf(*first));
    EXPECT_NE(again->TopBranch(), first->TopBranch()) << "a new transaction";
    EXPECT_EQ(CSeqOf(*again), CSeqOf(*first) + 1);
    belle_sip_header_authorization_t* credentials =
        c.status == 407 ? BELLE_SIP_HEADER_AUTHORIZATION(again->Header<belle_sip_header_proxy_authorization_t>())
                        : again->Header<belle_sip_header_authorization_t>();
    ASSERT_TRUE(credentials) << *againBytes;
    EXPECT_EQ(Text(belle_sip_header_authorization_get_username(credentials)), kUser);
    EXPECT_EQ(UriText(belle_sip_header_authorization_get_uri(credentials)), uri);
    const std::string ha1 = Md5(std::string(kUser) + ":kivola.test:" + kPassword);
    const std::string ha2 = Md5("MESSAGE:" + uri);
    char count[9] = {};
    std::snprintf(count, sizeof count, "%08x", belle_sip_header_authorization_get_nonce_count(credentials));
    const std::string expected =
        *c.qop ? Md5(ha1 + ":" + nonce + ":" + count + ":" +
                     Text(belle_sip_header_authorization_get_cnonce(credentials)) + ":auth:" + ha2)
               : Md5(ha1 + ":" + nonce + ":" + ha2);
    EXPECT_EQ(Text(belle_sip_header_authorization_get_response(credentials)), expected) << *againBytes;
    server.SendTo(engine_->LocalPort(), ResponseTo(*againBytes, 200, "OK"));

    // Answered: the next datagram is the next command, not this one again.
    Command(account, server, "ping,1002");
    const std::optional<std::string> next = server.ReceiveRequest("MESSAGE", kReadyMs);
    ASSERT_TRUE(next);
    const std::optional<sip::SipMessage> nextRead = Read(*next);
    ASSERT_TRUE(nextRead);
    EXPECT_EQ(nextRead->Body(), "ping,1002");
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
  const std::optional<std::string> first = server.ReceiveRequest("MESSAGE", kReadyMs);
  ASSERT_TRUE(first);
  forger.SendTo(engine_->LocalPort(), ResponseTo(*first, 200, "OK"));
  const std::optional<std::string> again = server.ReceiveRequest("MESSAGE", kReadyMs);
  ASSERT_TRUE(again) << "sent again after T1";
  EXPECT_EQ(*again, *first);
  server.SendTo(engine_->LocalPort(), ResponseTo(*again, 200, "OK"));
  Command(account, server, "ping,1001");
  const std::optional<std::string> next = server.ReceiveRequest("MESSAGE", kReadyMs);
  ASSERT_TRUE(next);
  const std::optional<sip::SipMessage> read = Read(*next);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Body(), "ping,1001") << "the first is answered";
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
    std::optional<int> status;
    const std::optional<std::string> answer = peer.Receive(
        [&](const std::string& datagram) {
          const std::optional<sip::SipMessage> read = sip::SipMessage::Parse(datagram);
          if (!read || read->Status() < 200 || CallIdOf(*read) != callId) return false;
          status = read->Status();
          return true;
        },
        kReadyMs);
    ASSERT_TRUE(answer) << "no final answer";
    EXPECT_EQ(status, 489);
  }
}

// Both readers of the socket: the program's own, and the engine, which reads
// a MESSAGE that comes while it reads its socket (every one, here, when the
// program leaves them all to it).
enum class Reader { Program, Engine };

std::string ReaderName(const ::testing::TestParamInfo<Reader>& info) {
  return info.param == Reader::Program ? "Program" : "Engine";
}

class EngineSocketReaders : public ::testing::TestWithParam<Reader> {
 protected:
  static sip::EngineConfig Config(Reader reader) {
    sip::EngineConfig config = TestConfig();
    config.leaveMessagesToEngine = reader == Reader::Engine;
    return config;
  }
  bool ProgramReads() const { return GetParam() == Reader::Program; }

  EngineProbe probe_;
  EngineUnderTest engine_{&probe_, Config(GetParam())};
};

INSTANTIATE_TEST_SUITE_P(Readers, EngineSocketReaders, ::testing::Values(Reader::Program, Reader::Engine), ReaderName);

// A forger writes any Via it likes; what is reported as the source is where
// the datagram came from, the addresses of its Via hold that source, and
// the program's answer goes back there.
TEST_P(EngineSocketReaders, ASendersViaIsNotItsSource) {
  RawPeer forger;
  struct Case {
    const char* via;
    std::vector<std::string> addresses;  // of the top Via, as a receiver completes it
    const char* received;                // what the program's answer names, "" none
  };
  const Case cases[] = {
      {"SIP/2.0/UDP 127.0.0.1:5060;rport", {"127.0.0.1"}, ""},
      {"SIP/2.0/UDP 10.9.8.7:5060;rport", {"10.9.8.7", "127.0.0.1"}, "127.0.0.1"},
      {"SIP/2.0/UDP 10.9.8.7:5060;received=10.9.8.7;rport", {"10.9.8.7", "127.0.0.1"}, "127.0.0.1"},
      {"SIP/2.0/UDP 127.0.0.1:5060;received=10.9.8.7;rport", {"127.0.0.1", "10.9.8.7"}, "10.9.8.7"},
      {"SIP/2.0/UDP 10.9.8.7:5060;maddr=10.1.1.1;rport=5060", {"10.9.8.7", "127.0.0.1", "10.1.1.1"}, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.via);
    probe_.pagers.clear();
    const std::string callId = "forged" + std::to_string(&c - cases);
    forger.SendTo(engine_->LocalPort(), MessageRequest(forger.address(), engine_.address(), "close", callId, c.via));
    ASSERT_TRUE(PumpUntil([&] { return !probe_.pagers.empty(); }, kReadyMs));
    EXPECT_EQ(probe_.pagers[0].sourceHost, "127.0.0.1");
    EXPECT_EQ(probe_.pagers[0].sourcePort, forger.port()) << "not the port the Via names";
    EXPECT_EQ(probe_.pagers[0].viaAddresses, c.addresses);
    EXPECT_EQ(probe_.pagers[0].from, "sip:tovrelbox@127.0.0.1");
    // The engine answers where the Via sends it, a forged "received" too.
    if (!ProgramReads()) continue;
    const std::optional<std::string> answer = forger.ReceiveResponse(kReadyMs);
    ASSERT_TRUE(answer) << "answered at its real source";
    const std::optional<sip::SipMessage> read = Read(*answer);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Status(), 200);
    const auto* via = read->Header<belle_sip_header_via_t>();
    ASSERT_TRUE(via);
    EXPECT_EQ(Text(belle_sip_header_via_get_received(via)), c.received);
    EXPECT_EQ(belle_sip_header_via_get_rport(via), forger.port());
  }
}

// A request sent again (its answer was lost) is answered again, the same
// way, and reported once: the same bytes, or the same transaction written
// another way.
TEST_P(EngineSocketReaders, ARepeatedRequestIsAnsweredAgainAndReportedOnce) {
  RawPeer service;
  const std::string request = MessageRequest(service.address(), engine_.address(), "usermoney,1", "again");
  service.SendTo(engine_->LocalPort(), request);
  const std::optional<std::string> first = service.ReceiveResponse(kReadyMs);
  ASSERT_TRUE(first);
  std::string rewritten = request;
  rewritten.replace(rewritten.find("Max-Forwards: 70"), 16, "Max-Forwards: 69");
  for (const std::string& repeat : {request, rewritten}) {
    SCOPED_TRACE(repeat == request ? "the same bytes" : "written another way");
    service.SendTo(engine_->LocalPort(), repeat);
    const std::optional<std::string> again = service.ReceiveResponse(kReadyMs);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *first);
  }
  service.SendTo(engine_->LocalPort(), MessageRequest(service.address(), engine_.address(), "usermoney,2", "next"));
  ASSERT_TRUE(PumpUntil([&] { return probe_.pagers.size() >= 2; }, kReadyMs));
  EXPECT_EQ(probe_.pagers[0].body, "usermoney,1");
  EXPECT_EQ(probe_.pagers[1].body, "usermoney,2") << "the repeat was not reported";
}

// A merged request (the same From tag, Call-ID and CSeq, come again under a
// new branch, as a forking proxy delivers it twice) is obeyed once; the
// program answers it 482 Loop Detected, and its own repeats the same way.
TEST_P(EngineSocketReaders, AMergedRequestIsObeyedOnce) {
  RawPeer service;
  const std::string from = service.address();
  const std::string to = engine_.address();
  service.SendTo(engine_->LocalPort(), MessageRequest(from, to, "warning,once", "merged", "", "first"));
  const std::optional<std::string> first = service.ReceiveResponse(kReadyMs);
  ASSERT_TRUE(first);
  const std::string merged = MessageRequest(from, to, "warning,once", "merged", "", "second");
  for (int copy = 0; copy < 2; ++copy) {
    SCOPED_TRACE(copy == 0 ? "merged" : "its repeat");
    service.SendTo(engine_->LocalPort(), merged);
    const std::optional<std::string> answer = service.ReceiveResponse(kReadyMs);
    ASSERT_TRUE(answer);
    const std::optional<sip::SipMessage> read = Read(*answer);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->TopBranch(), "z9hG4bKsecond");
    if (ProgramReads()) {
      EXPECT_EQ(read->Status(), 482);
    }
  }
  service.SendTo(engine_->LocalPort(), MessageRequest(from, to, "usermoney,2", "after"));
  ASSERT_TRUE(PumpUntil([&] { return probe_.pagers.size() >= 2; }, kReadyMs));
  EXPECT_EQ(probe_.pagers[0].body, "warning,once");
  EXPECT_EQ(probe_.pagers[1].body, "usermoney,2") << "the merged request was not reported";
}

// Should the engine's reads not pass where the program records them, a
// MESSAGE the engine read comes without its source (which the sender check
// refuses), and the log says so, once.
TEST(EngineReadsUnseen, AMessageTheEngineReadHasNoSourceAndTheLogSaysSoOnce) {
  std::vector<std::string> lines;
  {
    const LogSinkGuard restore;
    sip::EngineConfig config = TestConfig();
    config.leaveMessagesToEngine = true;
    config.logSink = [&lines](const std::string& line) { lines.push_back(line); };  // one line at a time
    EngineProbe probe;
    EngineUnderTest engine(&probe, config);
    const std::unique_ptr<sip::SipSocket> socket = sip::SipSocket::BoundTo(engine->LocalPort());
    ASSERT_TRUE(socket);
    sip::StopRecordingReads(socket->Descriptor());
    RawPeer service;
    for (int i = 0; i < 2; ++i) {
      service.SendTo(engine->LocalPort(),
                     MessageRequest(service.address(), engine.address(), "usermoney," + std::to_string(i),
                                    "unseen" + std::to_string(i)));
    }
    ASSERT_TRUE(PumpUntil([&] { return probe.pagers.size() >= 2; }, kReadyMs));
    for (const sip::PagerInfo& report : probe.pagers) {
      EXPECT_EQ(report.sourcePort, 0);
      EXPECT_EQ(report.sourceHost, "");
    }
    EXPECT_EQ(probe.pagers[1].body, "usermoney,1");
  }
  const auto said = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("reads its SIP socket around the program") != std::string::npos;
  });
  EXPECT_EQ(said, 1);
}

}  // namespace
}  // namespace siptest
