#include "sip/incoming_messages.h"

#include <cstring>
#include <optional>

namespace sip {
namespace {

using Clock = std::chrono::steady_clock;

// What a MESSAGE is known by: its server transaction (RFC 3261 17.2.3:
// branch, sent-by, method) and the request itself (8.2.2.2: From tag,
// Call-ID, CSeq).
struct Keys {
  std::string transaction;
  std::string request;
};

std::optional<Keys> KeysOf(const SipMessage& message) {
  belle_sip_request_t* request = message.Request();
  if (!request || strcmp(belle_sip_request_get_method(request), "MESSAGE") != 0) return std::nullopt;
  const auto* via = message.Header<belle_sip_header_via_t>();
  const auto* from = message.Header<belle_sip_header_from_t>();
  const auto* callId = message.Header<belle_sip_header_call_id_t>();
  const auto* cseq = message.Header<belle_sip_header_cseq_t>();
  if (!via || !from || !callId || !cseq || !message.Header<belle_sip_header_to_t>() ||
      !belle_sip_header_via_get_host(via) || !belle_sip_header_call_id_get_call_id(callId) ||
      !belle_sip_header_cseq_get_method(cseq) || strcmp(belle_sip_header_cseq_get_method(cseq), "MESSAGE") != 0) {
    return std::nullopt;
  }
  const char* tag = belle_sip_header_from_get_tag(from);
  Keys keys;
  keys.transaction = message.TopBranch() + '|' + belle_sip_header_via_get_host(via) + ':' +
                     std::to_string(belle_sip_header_via_get_port(via)) + "|MESSAGE";
  keys.request = std::string(tag ? tag : "") + '|' + belle_sip_header_call_id_get_call_id(callId) + '|' +
                 std::to_string(belle_sip_header_cseq_get_seq_number(cseq)) + " MESSAGE";
  return keys;
}

// The report of a MESSAGE whose top Via is completed.
void Report(const SipMessage& message, const Datagram& datagram, PagerInfo* report) {
  report->from = AddressWithoutPort(BELLE_SIP_HEADER_ADDRESS(message.Header<belle_sip_header_from_t>()));
  report->to = AddressWithoutPort(BELLE_SIP_HEADER_ADDRESS(message.Header<belle_sip_header_to_t>()));
  report->contentType.clear();
  if (const auto* type = message.Header<belle_sip_header_content_type_t>()) {
    const char* major = belle_sip_header_content_type_get_type(type);
    const char* minor = belle_sip_header_content_type_get_subtype(type);
    report->contentType = std::string(major ? major : "") + "/" + (minor ? minor : "");
  }
  report->body = message.Body();
  report->viaAddresses = ViaAddresses(message.Header<belle_sip_header_via_t>());
  report->sourceHost = datagram.sourceHost;
  report->sourcePort = datagram.sourcePort;
}

}  // namespace

IncomingMessages::IncomingMessages(const SipSocket& socket, const std::string& userAgent)
    : socket_(socket), userAgent_(belle_sip_header_user_agent_parse(("User-Agent: " + userAgent).c_str())) {}

IncomingMessages::Taken IncomingMessages::Sort(SipMessage& message, const Datagram& datagram, std::string* transaction,
                                               std::string* request, PagerInfo* report) {
  std::optional<Keys> keys = KeysOf(message);
  if (!keys) return Taken::No;
  Forget(Clock::now());
  *transaction = std::move(keys->transaction);
  *request = std::move(keys->request);
  if (answers_.count(*transaction) != 0) return Taken::Repeat;
  CompleteTopVia(message.Request(), datagram.sourceHost, datagram.sourcePort);
  if (requests_.count(*request) != 0) return Taken::Merged;
  Report(message, datagram, report);
  return Taken::New;
}

IncomingMessages::Taken IncomingMessages::Take(SipMessage& message, const Datagram& datagram, PagerInfo* report) {
  const std::optional<Endpoint> source = Endpoint::Numeric(datagram.sourceHost, datagram.sourcePort);
  if (!source) return Taken::No;
  std::string transaction;
  std::string request;
  const Taken taken = Sort(message, datagram, &transaction, &request, report);
  switch (taken) {
    case Taken::No:
      return Taken::No;
    case Taken::Repeat: {
      const std::string& answer = answers_.at(transaction);
      if (answer.empty()) return Taken::No;  // the engine's: its transaction answers again
      socket_.SendTo(answer, *source);
      return Taken::Repeat;
    }
    case Taken::Merged:
      Answer(message, *source, 482, transaction, {});
      return Taken::Merged;
    case Taken::New:
      Answer(message, *source, 200, transaction, request);
      return Taken::New;
  }
  return Taken::No;
}

IncomingMessages::Taken IncomingMessages::NoteEngineRead(SipMessage& message, const Datagram& datagram,
                                                         PagerInfo* report) {
  std::string transaction;
  std::string request;
  const Taken taken = Sort(message, datagram, &transaction, &request, report);
  // Its repeats are the engine's to answer.
  if (taken == Taken::New) Remember(transaction, request, {});
  if (taken == Taken::Merged) Remember(transaction, {}, {});
  return taken;
}

void IncomingMessages::Answer(SipMessage& message, const Endpoint& to, int status, const std::string& transaction,
                              const std::string& request) {
  const BelleRef<belle_sip_response_t> response =
      ResponseTo(message.Request(), status, status == 200 ? "OK" : "Loop Detected");
  if (userAgent_) {
    belle_sip_message_add_header(BELLE_SIP_MESSAGE(response.get()),
                                 BELLE_SIP_HEADER(belle_sip_object_clone(BELLE_SIP_OBJECT(userAgent_.get()))));
  }
  std::string answer = WireText(BELLE_SIP_MESSAGE(response.get()), {});
  socket_.SendTo(answer, to);
  Remember(transaction, request, std::move(answer));
}

void IncomingMessages::Remember(std::string transaction, std::string request, std::string answer) {
  if (!request.empty()) requests_[request] = transaction;
  order_.push_back({transaction, request, Clock::now() + kKept});
  answers_[std::move(transaction)] = std::move(answer);
  if (order_.size() > kMostKept) {
    answers_.erase(order_.front().transaction);
    if (!order_.front().request.empty()) requests_.erase(order_.front().request);
    order_.pop_front();
  }
}

void IncomingMessages::ForgetExpired() { Forget(Clock::now()); }

void IncomingMessages::Forget(std::chrono::steady_clock::time_point now) {
  while (!order_.empty() && order_.front().until <= now) {
    answers_.erase(order_.front().transaction);
    if (!order_.front().request.empty()) requests_.erase(order_.front().request);
    order_.pop_front();
  }
}

}  // namespace sip
