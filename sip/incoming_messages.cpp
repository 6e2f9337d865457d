/*
 * Decides for each incoming MESSAGE request whether it is new, a repeat of a known transaction, or
 * a merged copy of a known request, answers the ones the program took off the socket, and
 * remembers each outcome for a while. Remember files the transaction under the request key and
 * under the datagram's SHA-256 digest, and maps the transaction to the answer sent; an empty
 * answer marks one the engine read and answers itself. order_ keeps entries oldest first for
 * Forget and the size cap, and the public methods hold mutex_ while they touch the maps.
 */
#include "sip/incoming_messages.h"

#include <QCryptographicHash>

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

// Lets AnswerAgain and EnginesRepeat recognise byte-identical datagrams without parsing them.
std::string Digest(const std::string& bytes) {
  return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                  QCryptographicHash::Sha256)
      .toStdString();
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

// Resends the stored answer only when these exact bytes were seen and the program answered them;
// it returns false for a non-numeric source, unknown bytes or an engine-answered entry. The answer
// is copied out so the send happens after the lock is released.
bool IncomingMessages::AnswerAgain(const Datagram& datagram) {
  const std::optional<Endpoint> source = Endpoint::Numeric(datagram.sourceHost, datagram.sourcePort);
  if (!source) return false;
  const std::string digest = Digest(datagram.bytes);
  std::string answer;
  {
    const std::lock_guard lock(mutex_);
    Forget(Clock::now());
    const auto known = datagrams_.find(digest);
    if (known == datagrams_.end()) return false;
    const auto sent = answers_.find(known->second);
    if (sent == answers_.end() || sent->second.empty()) return false;
    answer = sent->second;
  }
  socket_.SendTo(answer, *source);
  return true;
}

bool IncomingMessages::EnginesRepeat(const Datagram& datagram) const {
  // With no engine-answered entry kept, the hash is skipped.
  if (enginesKept_.load() == 0) return false;
  const std::string digest = Digest(datagram.bytes);
  const std::lock_guard lock(mutex_);
  const auto known = datagrams_.find(digest);
  if (known == datagrams_.end()) return false;
  const auto answer = answers_.find(known->second);
  return answer != answers_.end() && answer->second.empty();
}

// Expects mutex_ held. A known transaction returns Repeat before the Via is touched; otherwise the
// top Via is completed from the datagram's source, a known request key under a new transaction is
// Merged, and only a New request fills the report.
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

// A retransmission gets its stored answer again, a merged copy 482 and a new request 200, and each
// first sighting is remembered with the answer sent.
IncomingMessages::Taken IncomingMessages::Take(SipMessage& message, const Datagram& datagram, PagerInfo* report) {
  const std::optional<Endpoint> source = Endpoint::Numeric(datagram.sourceHost, datagram.sourcePort);
  if (!source) return Taken::No;
  std::string transaction;
  std::string request;
  const std::lock_guard lock(mutex_);
  const Taken taken = Sort(message, datagram, &transaction, &request, report);
  switch (taken) {
    case Taken::No:
      return Taken::No;
    case Taken::Repeat: {
      const std::string& answer = answers_.at(transaction);
      if (!answer.empty()) {
        socket_.SendTo(answer, *source);
        return Taken::Repeat;
      }
      // The engine answered the first, and this one, written another way,
      // is off the socket: an answer of ours, obeyed once all the same.
      CompleteTopVia(message.Request(), datagram.sourceHost, datagram.sourcePort);
      socket_.SendTo(Answer(message, 200), *source);
      return Taken::Repeat;
    }
    case Taken::Merged: {
      std::string answer = Answer(message, 482);
      socket_.SendTo(answer, *source);
      // No request key is filed, so that key keeps pointing at the first transaction, while
      // repeats of this one get the stored 482.
      Remember(datagram, transaction, {}, std::move(answer));
      return Taken::Merged;
    }
    case Taken::New: {
      std::string answer = Answer(message, 200);
      socket_.SendTo(answer, *source);
      Remember(datagram, transaction, request, std::move(answer));
      return Taken::New;
    }
  }
  return Taken::No;
}

IncomingMessages::Taken IncomingMessages::NoteEngineRead(SipMessage& message, const Datagram& datagram,
                                                         PagerInfo* report) {
  std::string transaction;
  std::string request;
  const std::lock_guard lock(mutex_);
  const Taken taken = Sort(message, datagram, &transaction, &request, report);
  // Its repeats are the engine's to answer.
  if (taken == Taken::New) Remember(datagram, transaction, request, {});
  // A merged copy the engine read is left to the engine too, and like Take's Merged case it files
  // no request key.
  if (taken == Taken::Merged) Remember(datagram, transaction, {}, {});
  return taken;
}

// Status 200 reads OK, and any other status gets the reason text of 482. The User-Agent header
// parsed at construction is cloned into each response when it parsed.
std::string IncomingMessages::Answer(SipMessage& message, int status) const {
  const BelleRef<belle_sip_response_t> response =
      ResponseTo(message.Request(), status, status == 200 ? "OK" : "Loop Detected");
  if (userAgent_) {
    belle_sip_message_add_header(BELLE_SIP_MESSAGE(response.get()),
                                 BELLE_SIP_HEADER(belle_sip_object_clone(BELLE_SIP_OBJECT(userAgent_.get()))));
  }
  return WireText(BELLE_SIP_MESSAGE(response.get()), {});
}

void IncomingMessages::Remember(const Datagram& datagram, std::string transaction, std::string request,
                                std::string answer) {
  // An empty answer marks the entry as the engine's; it expires kKept from now.
  Kept kept{transaction, std::move(request), Digest(datagram.bytes), answer.empty(), Clock::now() + kKept};
  if (!kept.request.empty()) requests_[kept.request] = transaction;
  datagrams_[kept.digest] = transaction;
  answers_[std::move(transaction)] = std::move(answer);
  if (kept.engines) ++enginesKept_;
  order_.push_back(std::move(kept));
  if (order_.size() > kMostKept) {
    Drop(order_.front());
    order_.pop_front();
  }
}

void IncomingMessages::Drop(const Kept& kept) {
  answers_.erase(kept.transaction);
  if (!kept.request.empty()) requests_.erase(kept.request);
  datagrams_.erase(kept.digest);
  // Keeps enginesKept_ equal to the engine's entries still kept, so that EnginesRepeat's early
  // exit stays correct.
  if (kept.engines) --enginesKept_;
}

void IncomingMessages::ForgetExpired() {
  const std::lock_guard lock(mutex_);
  Forget(Clock::now());
}

void IncomingMessages::Forget(std::chrono::steady_clock::time_point now) {
  // Entries are appended with their expiry set kKept after insertion on a steady clock, so
  // expiries rise from front to back and the scan can stop at the first live one.
  while (!order_.empty() && order_.front().until <= now) {
    Drop(order_.front());
    order_.pop_front();
  }
}

}  // namespace sip
