// SIP as belle-sip reads and writes it for the program's MESSAGE road: the
// addresses of a top Via that the sender check trusts, a Via completed at
// its receipt, the body as its Content-Length delimits it, and an answer.
#include <gtest/gtest.h>

#include "sip/sip_message.h"

namespace {

std::string Text(const char* text) { return text ? text : ""; }

TEST(SipMessage, EveryAddressOfTheTopVia) {
  using Addresses = std::vector<std::string>;
  struct Case {
    const char* via;
    Addresses addresses;
  };
  const Case cases[] = {
      {"SIP/2.0/UDP 10.1.2.3:5060;branch=z9hG4bK-1", {"10.1.2.3"}},
      {"SIP/2.0/UDP server.example;branch=z9;received=10.9.9.9;rport=5070", {"server.example", "10.9.9.9"}},
      {"SIP/2.0/UDP 10.1.2.3 ;branch=z9, SIP/2.0/UDP 10.4.4.4", {"10.1.2.3"}},
      {"SIP/2.0/UDP [2001:db8::1]:5060;branch=z9;received=2001:db8::2", {"2001:db8::1", "2001:db8::2"}},
      // However a sender spells them, each address it names counts.
      {"SIP/2.0/UDP 10.1.2.3;MADDR=10.5.5.5;Received=10.6.6.6", {"10.1.2.3", "10.6.6.6", "10.5.5.5"}},
      {"SIP/2.0/UDP 10.1.2.3;maddr=10.5.5.5;received=10.6.6.6", {"10.1.2.3", "10.6.6.6", "10.5.5.5"}},
      // belle-sip reads "receivedx" as "received": one more address to be
      // the server's, never one less.
      {"SIP/2.0/UDP 10.1.2.3;receivedx=10.8.8.8;xmaddr=10.9.9.9", {"10.1.2.3", "10.8.8.8"}},
      {"SIP/2.0/UDP", {}},
      {"garbage", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.via);
    EXPECT_EQ(sip::ViaAddresses(std::string_view(c.via)), c.addresses);
  }
}

// A receiver writes the datagram's source into "received" whenever the
// sent-by host differs from it, and the port into an "rport" the sender
// asked for: whatever the sender wrote, its source is among the addresses.
TEST(SipMessage, AViaIsCompletedWithTheDatagramsSource) {
  struct Case {
    const char* via;
    const char* received;  // after completion, "" none
    int rport;             // -1 none asked for
    std::vector<std::string> addresses;
  };
  const Case cases[] = {
      {"SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bK.a;rport", "", 4242, {"127.0.0.1"}},
      {"SIP/2.0/UDP 10.9.8.7:5060;branch=z9hG4bK.a", "127.0.0.1", -1, {"10.9.8.7", "127.0.0.1"}},
      {"SIP/2.0/UDP 10.9.8.7;received=10.9.8.7;rport=5060;branch=z9hG4bK.a",
       "127.0.0.1",
       4242,
       {"10.9.8.7", "127.0.0.1"}},
      {"SIP/2.0/UDP box.example;branch=z9hG4bK.a;rport", "127.0.0.1", 4242, {"box.example", "127.0.0.1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.via);
    const std::string datagram = std::string("MESSAGE sip:client@127.0.0.1:5070 SIP/2.0\r\nVia: ") + c.via +
                                 "\r\nFrom: <sip:tovrelbox@127.0.0.1:5060>;tag=f1\r\n"
                                 "To: <sip:client@127.0.0.1:5070>\r\nCall-ID: c1\r\nCSeq: 3 MESSAGE\r\n"
                                 "Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    std::optional<sip::SipMessage> message = sip::SipMessage::Parse(datagram);
    ASSERT_TRUE(message && message->Request());
    sip::CompleteTopVia(message->Request(), "127.0.0.1", 4242);
    const auto* via = message->Header<belle_sip_header_via_t>();
    EXPECT_EQ(Text(belle_sip_header_via_get_received(via)), c.received);
    EXPECT_EQ(belle_sip_header_via_get_rport(via), c.rport);
    EXPECT_EQ(sip::ViaAddresses(via), c.addresses);
  }
}

// The body is what the Content-Length delimits, bytes as they came (code
// page 936 here), or all that follows the head when there is none; a body
// shorter than its length is no message.
TEST(SipMessage, TheBodyIsWhatItsLengthSays) {
  const std::string head =
      "MESSAGE sip:client@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1;branch=z9hG4bK.b\r\n"
      "From: <sip:tovrelbox@127.0.0.1>;tag=f\r\nTo: <sip:client@127.0.0.1>\r\nCall-ID: b\r\nCSeq: 1 MESSAGE\r\n";
  struct Case {
    std::string length;  // the Content-Length line, "" none
    std::string after;   // what follows the head
    std::optional<std::string> body;
  };
  const Case cases[] = {
      {"Content-Length: 7\r\n", "ok,\xc4\xe3\xba\xc3\r\n", "ok,\xc4\xe3\xba\xc3"},
      {"l: 2\r\n", "okay", "ok"},
      {"", "ping,50\r\n", "ping,50\r\n"},
      {"Content-Length: 40\r\n", "short", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::optional<sip::SipMessage> message = sip::SipMessage::Parse(head + c.length + "\r\n" + c.after);
    EXPECT_EQ(message.has_value(), c.body.has_value());
    if (message && c.body) {
      EXPECT_EQ(message->Body(), *c.body);
    }
  }
  EXPECT_FALSE(sip::SipMessage::Parse("\r\n\r\n")) << "a keep-alive";
  EXPECT_FALSE(sip::SipMessage::Parse("garbage\r\n\r\n"));
}

// An answer carries every Via of its request once, as they came (two of
// them on one line here), the From, the To with a tag, the Call-ID and the
// CSeq.
TEST(SipMessage, AnAnswerCopiesTheRequestsIdentity) {
  const std::string request =
      "MESSAGE sip:client@127.0.0.1:5070 SIP/2.0\r\n"
      "Via: SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bK.top, SIP/2.0/UDP 10.0.0.6;branch=z9hG4bK.second\r\n"
      "Via: SIP/2.0/UDP 10.0.0.7;branch=z9hG4bK.third\r\n"
      "From: <sip:tovrelbox@127.0.0.1:5060>;tag=abc\r\nTo: <sip:client@127.0.0.1:5070>\r\n"
      "Call-ID: xyz@h\r\nCSeq: 7 MESSAGE\r\nContent-Length: 0\r\n\r\n";
  std::optional<sip::SipMessage> message = sip::SipMessage::Parse(request);
  ASSERT_TRUE(message && message->Request());
  const sip::BelleRef<belle_sip_response_t> response = sip::ResponseTo(message->Request(), 482, "Loop Detected");
  const std::optional<sip::SipMessage> answer =
      sip::SipMessage::Parse(sip::WireText(BELLE_SIP_MESSAGE(response.get()), {}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->Status(), 482);
  std::vector<std::string> branches;
  for (const belle_sip_list_t* node = belle_sip_message_get_headers(answer->get(), "Via"); node; node = node->next) {
    branches.push_back(Text(belle_sip_header_via_get_branch(BELLE_SIP_HEADER_VIA(node->data))));
  }
  EXPECT_EQ(branches, (std::vector<std::string>{"z9hG4bK.top", "z9hG4bK.second", "z9hG4bK.third"}));
  EXPECT_EQ(Text(belle_sip_header_from_get_tag(answer->Header<belle_sip_header_from_t>())), "abc");
  EXPECT_FALSE(Text(belle_sip_header_to_get_tag(answer->Header<belle_sip_header_to_t>())).empty());
  EXPECT_EQ(Text(belle_sip_header_call_id_get_call_id(answer->Header<belle_sip_header_call_id_t>())), "xyz@h");
  EXPECT_EQ(belle_sip_header_cseq_get_seq_number(answer->Header<belle_sip_header_cseq_t>()), 7u);
  EXPECT_EQ(sip::AddressWithoutPort(BELLE_SIP_HEADER_ADDRESS(answer->Header<belle_sip_header_from_t>())),
            "sip:tovrelbox@127.0.0.1");
}

}  // namespace
