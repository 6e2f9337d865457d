/*
 * Sends the program's own MESSAGE requests as UDP client transactions on the engine's socket. Send
 * finds the server's endpoint in one of three ways: a numeric address at once, one cached from an
 * earlier lookup, or after a getaddrinfo thread whose result is queued back onto this object's
 * thread, with messages for that name parked in waiting_ meanwhile. Start builds the request with
 * belle-sip, sends it and files it by its Via branch, and one timer fires at the earliest due time
 * or deadline for Retransmit. TakeAnswer matches responses by branch and source, keeps finished
 * branches in completed_ for kT4, and restarts a 401/407-challenged message with credentials at
 * most twice.
 */
#include "sip/outgoing_messages.h"

#include <belle-sip/auth-helper.h>
#include <netdb.h>
#include <strings.h>

#include <QMetaObject>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>
#include <thread>

namespace sip {
namespace {

using Clock = std::chrono::steady_clock;

// Lowercase base-36 characters from Qt's global generator; bounded(36) picks one of the 36
// characters of kDigits, leaving out its terminating NUL.
std::string RandomToken(size_t length) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string token(length, '0');
  for (char& c : token) c = kDigits[QRandomGenerator::global()->bounded(36)];
  return token;
}

// A host containing ':' and not starting with '[' is a bare IPv6 literal and gets brackets: "::1"
// with 5060 gives "[::1]:5060", while "proxy" gives "proxy:5060".
std::string HostPortText(const std::string& host, int port) {
  const bool v6 = host.find(':') != std::string::npos && host.front() != '[';
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// The Authorization (401) or Proxy-Authorization (407) header that answers
// the challenge of `answer` for a MESSAGE to `uri`; none when it cannot be
// answered (no challenge, another scheme or algorithm).
BelleRef<belle_sip_header_t> AnswerToChallenge(const SipMessage& answer, const MessageAccount& account,
                                               const std::string& uri) {
  // For a 407 the Proxy-Authenticate header is handled through the WWW-Authenticate type, so realm
  // and qop are read by one path for both statuses.
  const bool proxy = answer.Status() == 407;
  auto* const proxyChallenge = answer.Header<belle_sip_header_proxy_authenticate_t>();
  belle_sip_header_www_authenticate_t* challenge = !proxy ? answer.Header<belle_sip_header_www_authenticate_t>()
                                                   : proxyChallenge ? BELLE_SIP_HEADER_WWW_AUTHENTICATE(proxyChallenge)
                                                                    : nullptr;
  if (!challenge || !belle_sip_header_www_authenticate_get_realm(challenge)) return {};
  belle_sip_header_authorization_t* authorization =
      proxy ? BELLE_SIP_HEADER_AUTHORIZATION(
                  belle_sip_auth_helper_create_proxy_authorization(BELLE_SIP_HEADER_PROXY_AUTHENTICATE(challenge)))
            : belle_sip_auth_helper_create_authorization(challenge);
  // Wrapped at once so each early return below releases the header.
  BelleRef<belle_sip_header_t> held(BELLE_SIP_HEADER(authorization));
  if (!authorization) return {};
  belle_sip_header_authorization_set_username(authorization, account.username.c_str());
  belle_sip_header_authorization_set_uri(authorization, belle_sip_uri_parse(uri.c_str()));
  // Only qop "auth" is taken up, with nonce count 1; any other qop value in the list is skipped.
  for (const belle_sip_list_t* qop = belle_sip_header_www_authenticate_get_qop(challenge); qop; qop = qop->next) {
    if (strcasecmp(static_cast<const char*>(qop->data), "auth") != 0) continue;
    belle_sip_header_authorization_set_qop(authorization, "auth");
    belle_sip_header_authorization_set_nonce_count(authorization, 1);
  }
  // A challenge without an algorithm means MD5; one belle-sip does not know gives a size of 0 or
  // less and no answer.
  const char* algorithm = belle_sip_header_authorization_get_algorithm(authorization);
  if (!algorithm) algorithm = "MD5";
  const int size = belle_sip_auth_define_size(algorithm);
  if (size <= 0) return {};
  std::vector<char> ha1(static_cast<size_t>(size));
  // HA1 comes from username, realm and password; the response is then filled in for the MESSAGE
  // method. If either step fails, no header is returned and the challenged message ends.
  if (belle_sip_auth_helper_compute_ha1_for_algorithm(
          account.username.c_str(), belle_sip_header_www_authenticate_get_realm(challenge), account.password.c_str(),
          ha1.data(), ha1.size(), algorithm) != 0 ||
      belle_sip_auth_helper_fill_authorization(authorization, "MESSAGE", ha1.data()) != 0) {
    return {};
  }
  return held;
}

// A header address of `uri`, its port kept (belle-sip's From and To
// builders drop it).
template <typename Header>
Header* AddressHeader(Header* header, belle_sip_uri_t* uri) {
  belle_sip_header_address_set_uri(BELLE_SIP_HEADER_ADDRESS(header), uri);
  return header;
}

}  // namespace

OutgoingMessages::OutgoingMessages(const SipSocket& socket, const std::string& userAgent, std::string bindHost)
    : socket_(socket),
      userAgent_(belle_sip_header_user_agent_parse(("User-Agent: " + userAgent).c_str())),
      bindHost_(std::move(bindHost)) {
  // Lookup threads reach this object only through the mailbox, which points at context_ until the
  // destructor clears it.
  mailbox_->context = context_.get();
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  // Single-shot; ScheduleRetransmission arms it again after every change to transactions_.
  QObject::connect(&timer_, &QTimer::timeout, [this] { Retransmit(); });
}

OutgoingMessages::~OutgoingMessages() {
  // A lookup that ends from now on hands its answer to no one; one handed
  // already is dropped with the context.
  const std::lock_guard lock(mailbox_->mutex);
  mailbox_->context = nullptr;
}

void OutgoingMessages::Send(const MessageAccount& account, const std::string& toUri, const std::string& body) {
  Message message;
  message.account = account;
  message.toUri = toUri;
  message.body = body;
  message.callId = RandomToken(20);
  message.fromTag = RandomToken(10);
  // The first request has CSeq 20, and each answered challenge raises it: 21, then 22.
  message.cseq = 20;
  const std::string key = HostPortText(account.serverHost, account.serverPort);
  // A numeric address is sent to at once, without a lookup or the cache.
  if (const std::optional<Endpoint> numeric = Endpoint::Numeric(account.serverHost, account.serverPort)) {
    Start(std::move(message), *numeric, BelleRef<belle_sip_header_t>());
    return;
  }
  if (const auto known = resolved_.find(key); known != resolved_.end()) {
    Start(std::move(message), known->second, BelleRef<belle_sip_header_t>());
    return;
  }
  // Only the first message for a key starts a lookup; later ones join its queue.
  const bool resolving = waiting_.count(key) != 0;
  waiting_[key].push_back(std::move(message));
  if (!resolving) Resolve(account.serverHost, account.serverPort);
}

void OutgoingMessages::Resolve(const std::string& host, int port) {
  // The thread holds its own share of the mailbox, so the mailbox outlives this object; the thread
  // is detached and never joined.
  std::thread([this, mailbox = mailbox_, host, port] {
    std::vector<Endpoint> endpoints;
    addrinfo hints{};
    hints.ai_family = AF_INET;  // the engine speaks IPv4 only
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) == 0) {
      for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        Endpoint endpoint;
        std::memcpy(&endpoint.address, entry->ai_addr, entry->ai_addrlen);
        endpoint.size = entry->ai_addrlen;
        endpoints.push_back(endpoint);
      }
      freeaddrinfo(found);
    }
    // `this` is used only on its own thread, and only while the context,
    // which goes with it, lives.
    const std::lock_guard lock(mailbox->mutex);
    // The owner is gone: the result is dropped.
    if (!mailbox->context) return;
    // Queued to the context, so Resolved runs on this object's thread and not the lookup's.
    QMetaObject::invokeMethod(
        mailbox->context, [this, host, port, endpoints] { Resolved(host, port, endpoints); }, Qt::QueuedConnection);
  }).detach();
}

void OutgoingMessages::Resolved(const std::string& host, int port, const std::vector<Endpoint>& endpoints) {
  const std::string key = HostPortText(host, port);
  const auto waiting = waiting_.find(key);
  if (waiting == waiting_.end()) return;
  std::deque<Message> messages = std::move(waiting->second);
  waiting_.erase(waiting);
  // A failed lookup is not cached, so the next Send for this server starts a new one.
  if (endpoints.empty()) return;  // a server that does not resolve: lost
  // Only the first address is used, and it is kept for this object's lifetime.
  resolved_[key] = endpoints.front();
  for (Message& message : messages) Start(std::move(message), endpoints.front(), BelleRef<belle_sip_header_t>());
}

std::string OutgoingMessages::ViaHost(const Endpoint& server) {
  // The bound address when there is one, else the local address the socket would use towards the
  // server.
  return bindHost_.empty() ? socket_.LocalHostTowards(server) : bindHost_;
}

void OutgoingMessages::Start(Message message, const Endpoint& server, BelleRef<belle_sip_header_t> authorization) {
  // The URI as the engine wrote it, read by belle-sip: a request to another
  // host than the server names the server in a Route.
  const BelleRef<belle_sip_uri_t> target(belle_sip_uri_parse(message.toUri.c_str()));
  const BelleRef<belle_sip_uri_t> identity(belle_sip_uri_parse(message.account.identity.c_str()));
  // A target or identity that does not parse, or a target without a host, drops the message
  // without notice.
  if (!target || !identity || !belle_sip_uri_get_host(target.get())) return;
  // A target without a port means 5060: "sip:bob@proxy" through server proxy:5080 differs in port,
  // so it is routed.
  const int targetPort = belle_sip_uri_get_port(target.get()) > 0 ? belle_sip_uri_get_port(target.get()) : 5060;
  const bool routed =
      message.account.serverHost != belle_sip_uri_get_host(target.get()) || message.account.serverPort != targetPort;

  // The branch starts with RFC 3261's "z9hG4bK" cookie; it keys transactions_ and is matched
  // against the answer's TopBranch. Each Start makes a new one.
  const std::string branch = "z9hG4bK." + RandomToken(16);
  belle_sip_header_via_t* via =
      belle_sip_header_via_create(ViaHost(server).c_str(), socket_.LocalPort(), "UDP", branch.c_str());
  // An rport without a value asks the server to answer to the port the request came from (RFC
  // 3581).
  belle_sip_parameters_set_parameter(BELLE_SIP_PARAMETERS(via), "rport", nullptr);
  // A fresh clone for each use, so the request line, From and To each get their own URI object,
  // apart from target and identity.
  const auto copy = [](belle_sip_uri_t* uri) { return BELLE_SIP_URI(belle_sip_object_clone(BELLE_SIP_OBJECT(uri))); };
  belle_sip_header_from_t* from = AddressHeader(belle_sip_header_from_new(), copy(identity.get()));
  belle_sip_header_from_set_tag(from, message.fromTag.c_str());
  belle_sip_header_call_id_t* callId = belle_sip_header_call_id_new();
  belle_sip_header_call_id_set_call_id(callId, message.callId.c_str());
  const BelleRef<belle_sip_request_t> request(
      belle_sip_request_create(copy(target.get()), "MESSAGE", callId,
                               belle_sip_header_cseq_create(static_cast<unsigned>(message.cseq), "MESSAGE"), from,
                               AddressHeader(belle_sip_header_to_new(), copy(target.get())), via, 70));
  auto* const head = BELLE_SIP_MESSAGE(request.get());
  if (routed) {
    // A loose-routing Route to the server's host and port, so the Request-URI keeps the target's
    // port unchanged.
    belle_sip_uri_t* route = belle_sip_uri_create(nullptr, message.account.serverHost.c_str());
    belle_sip_uri_set_port(route, message.account.serverPort);
    belle_sip_uri_set_lr_param(route, 1);
    belle_sip_message_add_header(
        head, BELLE_SIP_HEADER(belle_sip_header_route_create(belle_sip_header_address_create(nullptr, route))));
  }
  if (authorization) belle_sip_message_add_header(head, authorization.get());
  if (userAgent_)
    belle_sip_message_add_header(head, BELLE_SIP_HEADER(belle_sip_object_clone(BELLE_SIP_OBJECT(userAgent_.get()))));
  belle_sip_message_add_header(head, BELLE_SIP_HEADER(belle_sip_header_content_type_create("text", "plain")));

  Transaction transaction;
  // The bytes are built once; every retransmission sends exactly these.
  transaction.request = WireText(head, message.body);
  transaction.message = std::move(message);
  transaction.server = server;
  const auto now = Clock::now();
  // The first resend comes after T1 (0.5 s), and the transaction is given up after 64 x T1 (32 s).
  transaction.due = now + kT1;
  transaction.deadline = now + 64 * kT1;
  socket_.SendTo(transaction.request, server);
  transactions_.emplace(branch, std::move(transaction));
  ScheduleRetransmission();
}

bool OutgoingMessages::Busy() {
  if (!transactions_.empty()) return true;
  // Completed branches expire only when they are checked, here and in TakeAnswer.
  ForgetCompleted();
  return !completed_.empty();
}

bool OutgoingMessages::TakeAnswer(const SipMessage& answer, const Datagram& datagram) {
  // A request, or no message of ours under way or recently finished, is left to the caller.
  if ((transactions_.empty() && completed_.empty()) || !answer.IsResponse()) return false;
  const std::string branch = answer.TopBranch();
  ForgetCompleted();
  if (const auto done = completed_.find(branch); done != completed_.end()) {
    // A repeat of an answer already taken (the server answered a
    // retransmission too): nothing left to do.
    return datagram.sourceHost == done->second.server.Host() && datagram.sourcePort == done->second.server.Port();
  }
  const auto found = transactions_.find(branch);
  if (found == transactions_.end()) return false;
  // Only the server the request went to answers it.
  const Endpoint& server = found->second.server;
  // A matching branch from another address is not taken.
  if (datagram.sourceHost != server.Host() || datagram.sourcePort != server.Port()) return false;
  const int status = answer.Status();
  if (status < 200) {
    // A provisional answer: from now on sent again every T2 (17.1.2.2).
    if (status >= 100) found->second.interval = kT2;
    return true;
  }
  Message message = std::move(found->second.message);
  const Endpoint to = found->second.server;
  transactions_.erase(found);
  // The branch keeps absorbing repeats of this final answer for kT4 (5 s).
  completed_[branch] = Completed{to, Clock::now() + kT4};
  ScheduleRetransmission();
  // A retry keeps the Call-ID and From tag but gets a new branch and CSeq; a third challenge, or
  // one that cannot be answered, ends the message.
  if ((status == 401 || status == 407) && message.challenges < 2) {
    BelleRef<belle_sip_header_t> authorization = AnswerToChallenge(answer, message.account, message.toUri);
    if (authorization) {
      ++message.challenges;
      ++message.cseq;
      Start(std::move(message), to, std::move(authorization));
    }
  }
  return true;
}

void OutgoingMessages::ForgetCompleted() {
  const auto now = Clock::now();
  std::erase_if(completed_, [now](const auto& entry) { return entry.second.until <= now; });
}

void OutgoingMessages::Retransmit() {
  const auto now = Clock::now();
  for (auto it = transactions_.begin(); it != transactions_.end();) {
    Transaction& transaction = it->second;
    if (now >= transaction.deadline) {
      // The deadline is checked before the due time, so a transaction past 32 s is never sent
      // again.
      it = transactions_.erase(it);  // no answer in 64 x T1: lost
      continue;
    }
    if (now >= transaction.due) {
      socket_.SendTo(transaction.request, transaction.server);
      // Resends at 0.5, 1.5, 3.5, 7.5 and 11.5 s and then every 4 s: the interval doubles 500,
      // 1000, 2000 and 4000, then stays at T2.
      transaction.interval = std::min(transaction.interval * 2, kT2);
      transaction.due = now + transaction.interval;
    }
    ++it;
  }
  ScheduleRetransmission();
}

void OutgoingMessages::ScheduleRetransmission() {
  if (transactions_.empty()) {
    timer_.stop();
    return;
  }
  // The earliest due time or deadline over all transactions, so a drop happens on time even
  // between resends.
  auto next = Clock::time_point::max();
  for (const auto& [branch, transaction] : transactions_)
    next = std::min({next, transaction.due, transaction.deadline});
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
  // A time already passed gives a negative wait, and it is raised to 0 so the timer fires at once.
  timer_.start(std::max<std::chrono::milliseconds>(wait, std::chrono::milliseconds(0)));
}

}  // namespace sip
