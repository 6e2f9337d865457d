#include "sip/outgoing_messages.h"

#include <belle-sip/auth-helper.h>
#include <belle-sip/belle-sip.h>
#include <netdb.h>

#include <QMetaObject>
#include <QRandomGenerator>

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "sip/sip_text.h"

namespace sip {
namespace {

using Clock = std::chrono::steady_clock;

std::string RandomToken(size_t length) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string token(length, '0');
  for (char& c : token) c = kDigits[QRandomGenerator::global()->bounded(36)];
  return token;
}

int StatusCode(std::string_view response) {
  if (!IsSipResponse(response) || response.size() < 11) return 0;
  int code = 0;
  std::from_chars(response.data() + 8, response.data() + 11, code);
  return code;
}

std::string HostPortText(const std::string& host, int port) {
  const bool v6 = host.find(':') != std::string::npos && host.front() != '[';
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// The host and port a "sip:" URI names (5060 when it names no port).
bool UriHostPort(std::string_view uri, std::string* host, int* port) {
  if (uri.rfind("sip:", 0) != 0) return false;
  std::string_view rest = uri.substr(4);
  rest = rest.substr(rest.find('@') == std::string_view::npos ? 0 : rest.find('@') + 1);
  rest = rest.substr(0, rest.find_first_of(";?>"));
  size_t colon = rest.rfind(':');
  if (!rest.empty() && rest.front() == '[') {
    const size_t close = rest.find(']');
    if (close == std::string_view::npos) return false;
    *host = std::string(rest.substr(1, close - 1));
    colon = rest.find(':', close);
  } else {
    *host = std::string(rest.substr(0, colon));
  }
  *port = 5060;
  if (colon != std::string_view::npos) {
    const std::string_view digits = rest.substr(colon + 1);
    if (std::from_chars(digits.data(), digits.data() + digits.size(), *port).ec != std::errc()) return false;
  }
  return !host->empty();
}

// A belle-sip object that this scope holds; belle-sip makes objects floating.
template <typename T>
class Held {
 public:
  explicit Held(T* object) : object_(object) {
    if (object_) belle_sip_object_ref(object_);
  }
  ~Held() {
    if (object_) belle_sip_object_unref(object_);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  T* get() const { return object_; }

 private:
  T* object_;
};

// The Authorization (401) or Proxy-Authorization (407) header line that
// answers `response`'s challenge for a MESSAGE to `uri`; empty when the
// challenge cannot be answered (no challenge, another scheme or algorithm).
std::string AnswerToChallenge(std::string_view response, int status, const MessageAccount& account,
                              const std::string& uri) {
  const bool proxy = status == 407;
  const std::string_view value = SipHeaderValue(response, proxy ? "Proxy-Authenticate" : "WWW-Authenticate");
  if (value.empty()) return {};
  const std::string line = std::string(proxy ? "Proxy-Authenticate: " : "WWW-Authenticate: ") + std::string(value);
  belle_sip_header_www_authenticate_t* challenge =
      proxy ? BELLE_SIP_HEADER_WWW_AUTHENTICATE(belle_sip_header_proxy_authenticate_parse(line.c_str()))
            : belle_sip_header_www_authenticate_parse(line.c_str());
  const Held<belle_sip_header_www_authenticate_t> heldChallenge(challenge);
  if (!challenge || !belle_sip_header_www_authenticate_get_realm(challenge)) return {};
  belle_sip_header_authorization_t* authorization =
      proxy ? BELLE_SIP_HEADER_AUTHORIZATION(
                  belle_sip_auth_helper_create_proxy_authorization(BELLE_SIP_HEADER_PROXY_AUTHENTICATE(challenge)))
            : belle_sip_auth_helper_create_authorization(challenge);
  const Held<belle_sip_header_authorization_t> heldAuthorization(authorization);
  if (!authorization) return {};
  belle_sip_header_authorization_set_username(authorization, account.username.c_str());
  belle_sip_header_authorization_set_uri(authorization, belle_sip_uri_parse(uri.c_str()));
  for (const belle_sip_list_t* qop = belle_sip_header_www_authenticate_get_qop(challenge); qop; qop = qop->next) {
    if (strcasecmp(static_cast<const char*>(qop->data), "auth") != 0) continue;
    belle_sip_header_authorization_set_qop(authorization, "auth");
    belle_sip_header_authorization_set_nonce_count(authorization, 1);
  }
  const char* algorithm = belle_sip_header_authorization_get_algorithm(authorization);
  if (!algorithm) algorithm = "MD5";
  const int size = belle_sip_auth_define_size(algorithm);
  if (size <= 0) return {};
  std::vector<char> ha1(static_cast<size_t>(size));
  if (belle_sip_auth_helper_compute_ha1_for_algorithm(
          account.username.c_str(), belle_sip_header_www_authenticate_get_realm(challenge), account.password.c_str(),
          ha1.data(), ha1.size(), algorithm) != 0 ||
      belle_sip_auth_helper_fill_authorization(authorization, "MESSAGE", ha1.data()) != 0) {
    return {};
  }
  char* text = belle_sip_object_to_string(authorization);
  std::string header = text ? text : "";
  belle_sip_free(text);
  return header;
}

}  // namespace

OutgoingMessages::OutgoingMessages(const SipSocket& socket, std::string userAgent, std::string bindHost)
    : socket_(socket), userAgent_(std::move(userAgent)), bindHost_(std::move(bindHost)) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Retransmit(); });
}

OutgoingMessages::~OutgoingMessages() {
  // A lookup cannot be cut short; what it finds is dropped with the context.
  for (std::thread& resolver : resolvers_) resolver.join();
}

size_t OutgoingMessages::UnderWay() const {
  size_t count = transactions_.size();
  for (const auto& [server, messages] : waiting_) count += messages.size();
  return count;
}

void OutgoingMessages::Send(const MessageAccount& account, const std::string& toUri, const std::string& body) {
  Message message;
  message.account = account;
  message.toUri = toUri;
  message.body = body;
  message.callId = RandomToken(20);
  message.fromTag = RandomToken(10);
  message.cseq = 20;
  const std::string key = HostPortText(account.serverHost, account.serverPort);
  if (const std::optional<Endpoint> numeric = Endpoint::Numeric(account.serverHost, account.serverPort)) {
    Start(std::move(message), *numeric, {});
    return;
  }
  if (const auto known = resolved_.find(key); known != resolved_.end()) {
    Start(std::move(message), known->second, {});
    return;
  }
  const bool resolving = waiting_.count(key) != 0;
  waiting_[key].push_back(std::move(message));
  if (!resolving) Resolve(account.serverHost, account.serverPort);
}

void OutgoingMessages::Resolve(const std::string& host, int port) {
  QObject* context = context_.get();
  resolvers_.emplace_back([this, context, host, port] {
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
    QMetaObject::invokeMethod(
        context, [this, host, port, endpoints] { Resolved(host, port, endpoints); }, Qt::QueuedConnection);
  });
}

void OutgoingMessages::Resolved(const std::string& host, int port, const std::vector<Endpoint>& endpoints) {
  const std::string key = HostPortText(host, port);
  const auto waiting = waiting_.find(key);
  if (waiting == waiting_.end()) return;
  std::deque<Message> messages = std::move(waiting->second);
  waiting_.erase(waiting);
  if (endpoints.empty()) return;  // a server that does not resolve: lost
  resolved_[key] = endpoints.front();
  for (Message& message : messages) Start(std::move(message), endpoints.front(), {});
}

std::string OutgoingMessages::ViaHost(const Endpoint& server) {
  return bindHost_.empty() ? socket_.LocalHostTowards(server) : bindHost_;
}

void OutgoingMessages::Start(Message message, const Endpoint& server, const std::string& authorization) {
  std::string host;
  int port = 0;
  // The Route names the server when the request is for another host.
  std::string route;
  if (!UriHostPort(message.toUri, &host, &port)) return;
  if (host != message.account.serverHost || port != message.account.serverPort) {
    route = "Route: <sip:" + HostPortText(message.account.serverHost, message.account.serverPort) + ";lr>\r\n";
  }
  const std::string branch = "z9hG4bK." + RandomToken(16);
  const std::string via = HostPortText(ViaHost(server), socket_.LocalPort());
  std::string request = "MESSAGE " + message.toUri + " SIP/2.0\r\n";
  request += "Via: SIP/2.0/UDP " + via + ";branch=" + branch + ";rport\r\n";
  request += "From: <" + message.account.identity + ">;tag=" + message.fromTag + "\r\n";
  request += "To: <" + message.toUri + ">\r\n";
  request += "Call-ID: " + message.callId + "\r\n";
  request += "CSeq: " + std::to_string(message.cseq) + " MESSAGE\r\n";
  request += route;
  request += "Max-Forwards: 70\r\n";
  if (!authorization.empty()) request += authorization + "\r\n";
  request += "User-Agent: " + userAgent_ + "\r\n";
  request += "Content-Type: text/plain\r\n";
  request += "Content-Length: " + std::to_string(message.body.size()) + "\r\n\r\n";
  request += message.body;

  Transaction transaction;
  transaction.message = std::move(message);
  transaction.server = server;
  transaction.request = std::move(request);
  const auto now = Clock::now();
  transaction.due = now + kT1;
  transaction.deadline = now + 64 * kT1;
  socket_.SendTo(transaction.request, server);
  transactions_.emplace(branch, std::move(transaction));
  ScheduleRetransmission();
}

bool OutgoingMessages::TakeAnswer(const Datagram& datagram) {
  if ((transactions_.empty() && completed_.empty()) || !IsSipResponse(datagram.bytes)) return false;
  const std::string branch(TopViaBranch(datagram.bytes));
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
  if (datagram.sourceHost != server.Host() || datagram.sourcePort != server.Port()) return false;
  const int status = StatusCode(datagram.bytes);
  if (status < 200) {
    // A provisional answer: from now on sent again every T2 (17.1.2.2).
    if (status >= 100) found->second.interval = kT2;
    return true;
  }
  Message message = std::move(found->second.message);
  const Endpoint to = found->second.server;
  transactions_.erase(found);
  completed_[branch] = Completed{to, Clock::now() + kT4};
  ScheduleRetransmission();
  if ((status == 401 || status == 407) && message.challenges < 2) {
    const std::string authorization = AnswerToChallenge(datagram.bytes, status, message.account, message.toUri);
    if (!authorization.empty()) {
      ++message.challenges;
      ++message.cseq;
      Start(std::move(message), to, authorization);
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
      it = transactions_.erase(it);  // no answer in 64 x T1: lost
      continue;
    }
    if (now >= transaction.due) {
      socket_.SendTo(transaction.request, transaction.server);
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
  auto next = Clock::time_point::max();
  for (const auto& [branch, transaction] : transactions_)
    next = std::min({next, transaction.due, transaction.deadline});
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
  timer_.start(std::max<std::chrono::milliseconds>(wait, std::chrono::milliseconds(0)));
}

}  // namespace sip
