// MESSAGE requests outside a dialog that the program sends itself, from the
// engine's SIP socket. liblinphone sends instant messages only through chat
// rooms, which name their peer without its port: the Request-URI and To of a
// command would lose the server's port, and a routing proxy would take it to
// port 5060. Each message is a non-INVITE client transaction (RFC 3261
// 17.1.2): sent again from T1 doubling up to T2 until a final answer comes or
// 64 x T1 pass, and sent once more with credentials when challenged. A
// message that gets nowhere is dropped without notice. Requests are built
// and answers read with belle-sip (sip_message.h).
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sip/sip_message.h"
#include "sip/sip_socket.h"

namespace sip {

// Who sends, and through which server: the account.
struct MessageAccount {
  std::string identity;  // "sip:user@host:port", the From
  std::string username;  // what a challenge is answered with
  std::string password;
  std::string serverHost;  // where the request goes: the account's server
  int serverPort = 5060;
};

class OutgoingMessages {
 public:
  static constexpr std::chrono::milliseconds kT1{500};
  static constexpr std::chrono::milliseconds kT2{4000};
  // How long a finished transaction still absorbs its answer's repeats.
  static constexpr std::chrono::milliseconds kT4{5000};

  // `bindHost`: the address the engine is bound to, empty when it listens on
  // every one (the Via then names the one that faces the server).
  OutgoingMessages(const SipSocket& socket, const std::string& userAgent, std::string bindHost);
  ~OutgoingMessages();
  OutgoingMessages(const OutgoingMessages&) = delete;
  OutgoingMessages& operator=(const OutgoingMessages&) = delete;

  // Sends `body` as text/plain to `toUri` (a plain "sip:" URI, as the engine
  // wrote it) through the account's server; a server named by a host name is
  // resolved first, off this thread.
  void Send(const MessageAccount& account, const std::string& toUri, const std::string& body);

  // True when `answer` (the datagram `datagram`, read) answers one of the
  // messages under way: it has been handled, and the caller drops it from
  // the socket.
  bool TakeAnswer(const SipMessage& answer, const Datagram& datagram);
  // True while a message of ours is under way, or its answer's repeats may
  // still come: only then can a response be ours.
  bool Busy();

 private:
  struct Message {
    MessageAccount account;
    std::string toUri;
    std::string body;
    std::string callId;
    std::string fromTag;
    int cseq = 1;
    int challenges = 0;  // answered with credentials so far
  };
  struct Transaction {
    Message message;
    Endpoint server;
    std::string request;  // the bytes sent
    std::chrono::steady_clock::time_point due;
    std::chrono::steady_clock::time_point deadline;
    std::chrono::milliseconds interval = kT1;
  };

  struct Completed {
    Endpoint server;
    std::chrono::steady_clock::time_point until;
  };

  // Where a name lookup hands its answer: our context while we live. A
  // lookup cannot be cut short, so it is never waited for; one that ends
  // after us finds no one.
  struct LookupMailbox {
    std::mutex mutex;
    QObject* context = nullptr;
  };

  void ForgetCompleted();
  void Start(Message message, const Endpoint& server, BelleRef<belle_sip_header_t> authorization);
  void Resolve(const std::string& host, int port);
  void Resolved(const std::string& host, int port, const std::vector<Endpoint>& endpoints);
  void Retransmit();
  void ScheduleRetransmission();
  std::string ViaHost(const Endpoint& server);

  const SipSocket& socket_;
  const BelleRef<belle_sip_header_user_agent_t> userAgent_;
  const std::string bindHost_;
  std::map<std::string, Transaction> transactions_;  // by branch
  std::map<std::string, Completed> completed_;       // by branch
  // Messages for a server whose name is being resolved, by "host:port".
  std::map<std::string, std::deque<Message>> waiting_;
  std::map<std::string, Endpoint> resolved_;
  // What a lookup's result is handed to on this thread; gone with us.
  std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
  std::shared_ptr<LookupMailbox> mailbox_ = std::make_shared<LookupMailbox>();
  QTimer timer_;
};

}  // namespace sip
