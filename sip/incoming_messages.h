// MESSAGE requests taken off the engine's SIP socket by the program itself:
// the service's replies. liblinphone spends some 2 ms of CPU on each (its
// transactions, a database look-up for duplicates, its chat rooms; 4.6 times
// this road's, bench/message_road_bench), which caps a stream of replies far
// below what the service pushes, and it hides the datagram's source,
// which the sender check needs. Here each is answered at once and reported
// with its source as the kernel saw it. A repeat (the same transaction:
// branch, sent-by and method) gets the same answer and is not reported
// again (RFC 3261 17.2.3); a merged request (the same From tag, Call-ID and
// CSeq under a new branch) gets 482 and is not reported (RFC 3261 8.2.2.2).
// A repeat that is the same datagram byte for byte, as retransmissions are,
// is known by its digest without being read again: a sender that falls
// behind sends everything again, and reading each copy would only put the
// program further behind.
// The few the engine reads itself are remembered here too, so that either
// reader tells a repeat from a new one. The program's reader thread
// (message_reader.h) answers and sorts; the engine's thread notes what the
// engine read: the memory is shared under a lock.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "sip/engine.h"
#include "sip/sip_message.h"
#include "sip/sip_socket.h"

namespace sip {

class IncomingMessages {
 public:
  // How long an answered request is remembered for its repeats (64 x T1),
  // and at most how many are (a flood must not grow the heap for ever).
  static constexpr std::chrono::milliseconds kKept{64 * 500};
  static constexpr size_t kMostKept = 20000;

  enum class Taken {
    No,      // not a MESSAGE belle-sip can sort (no CSeq, no Via, ...)
    Repeat,  // a request answered before: answered again, nothing to report
    Merged,  // a request answered before under another branch: 482
    New,     // answered 200; `report` holds it
  };

  IncomingMessages(const SipSocket& socket, const std::string& userAgent);

  // Answers `datagram` again when the program answered the same bytes
  // before, without reading it: true then.
  bool AnswerAgain(const Datagram& datagram);
  // Whether `datagram` is, byte for byte, a MESSAGE the engine read and
  // answered: its own transaction answers it again. Cheap while the engine
  // has read none.
  bool EnginesRepeat(const Datagram& datagram) const;

  // A MESSAGE the program took off the socket, read as `message`: answered
  // here (a repeat of one the engine answered too, with an answer of ours).
  Taken Take(SipMessage& message, const Datagram& datagram, PagerInfo* report);

  // A MESSAGE the engine read and answered itself: New (with `report`) only
  // when it is neither a repeat nor a merged request of one that either of
  // us answered before. Its repeats are left to the engine.
  Taken NoteEngineRead(SipMessage& message, const Datagram& datagram, PagerInfo* report);

  // Forgets the requests whose repeats can no longer come.
  void ForgetExpired();

 private:
  struct Kept {
    std::string transaction;
    std::string request;  // empty for a 482's transaction
    std::string digest;   // of the datagram
    bool engines = false;
    std::chrono::steady_clock::time_point until;
  };
  // With the lock held.
  Taken Sort(SipMessage& message, const Datagram& datagram, std::string* transaction, std::string* request,
             PagerInfo* report);
  void Remember(const Datagram& datagram, std::string transaction, std::string request, std::string answer);
  void Drop(const Kept& kept);
  void Forget(std::chrono::steady_clock::time_point now);
  std::string Answer(SipMessage& message, int status) const;

  const SipSocket& socket_;
  const BelleRef<belle_sip_header_user_agent_t> userAgent_;
  mutable std::mutex mutex_;
  // How many of the requests kept the engine answered; read without the lock.
  std::atomic<size_t> enginesKept_{0};
  // Transaction key -> the answer sent (empty: the engine answered it).
  std::map<std::string, std::string> answers_;
  // From tag, Call-ID and CSeq of the requests answered -> their transaction.
  std::map<std::string, std::string> requests_;
  // The digests of the datagrams answered -> their transaction.
  std::map<std::string, std::string> datagrams_;
  std::deque<Kept> order_;  // oldest first
};

}  // namespace sip
