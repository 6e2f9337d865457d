// MESSAGE requests outside a dialog, taken off the engine's SIP socket by the
// program itself: the service's replies. liblinphone spends some 5 ms of CPU
// on each (a grammar parser, a linear search of every request it answered in
// the last 32 s, a database look-up for duplicates), which caps a stream of
// replies far below what the service pushes, and it hides the datagram's
// source, which the sender check needs. Here each is answered 200 at once
// (RFC 3261 17.2.2: a repeat gets the same answer and is not reported again)
// and reported with its source as the kernel saw it.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "sip/engine.h"
#include "sip/sip_socket.h"

namespace sip {

class IncomingMessages {
 public:
  // How long an answered request is remembered for its repeats (64 x T1),
  // and at most how many are (a flood must not grow the heap for ever).
  static constexpr std::chrono::milliseconds kKept{64 * 500};
  static constexpr size_t kMostKept = 20000;

  enum class Taken {
    No,      // not a MESSAGE outside a dialog, or one the engine should see
    Repeat,  // a request answered before: answered again, nothing to report
    New,     // answered; `report` holds it
  };

  IncomingMessages(const SipSocket& socket, std::string userAgent);

  Taken Take(const Datagram& datagram, PagerInfo* report);

  // Forgets the requests whose repeats can no longer come.
  void ForgetExpired();

 private:
  struct Answered {
    std::string key;
    std::chrono::steady_clock::time_point until;
  };
  void Forget(std::chrono::steady_clock::time_point now);

  const SipSocket& socket_;
  const std::string userAgent_;
  std::map<std::string, std::string> answers_;  // request key -> the answer sent
  std::deque<Answered> order_;                  // oldest first
};

}  // namespace sip
