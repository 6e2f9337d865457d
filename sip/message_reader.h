// The service's MESSAGEs, read, sorted and answered on threads of their own.
// belle-sip's parser costs some 24 million instructions a MESSAGE (0.2 ms on
// an idle core, up to 0.75 ms on a busy one): on the GUI thread, where the
// engine runs, a stream of 1,000 replies a second would leave the windows
// and the engine no time, and one thread alone would be three quarters busy
// with it on a busy machine. The engine's turn takes each MESSAGE off the
// socket (a few microseconds) and queues it here, in the order it came, to
// two reading threads in turn; each reads its MESSAGEs with belle-sip, and a
// sorting thread takes what they read in that same order, sorts it by the
// memory of answered requests, answers it (sendto on the engine's socket is
// safe from any thread) and hands each new one back for the engine to report
// on its own thread. Nothing here waits on the network, and the GUI thread
// never waits for these threads.
//
// Each reading thread also frees what it read, and nothing it allocates
// outlives a MESSAGE: belle-sip makes some 3,700 allocations (3.3 MB) for
// one, and among memory that is kept (the answered requests, held for 32 s)
// glibc's heap fragments until a read costs four times as much (measured).
#pragma once

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "sip/engine.h"
#include "sip/incoming_messages.h"
#include "sip/sip_message.h"
#include "sip/sip_socket.h"

namespace sip {

class MessageReader {
 public:
  // At most this many MESSAGEs are held here, to be read, sorted or
  // reported (half a second of a stream of 1,000/s, some 0.3 MB). Past it
  // the engine's turn leaves the rest in the kernel's queue of the socket
  // until half of them are gone; what the kernel cannot hold either, the
  // sender sends again (it has no answer yet).
  static constexpr size_t kMostHeld = 500;
  static constexpr size_t kReadingThreads = 2;

  // `wake` runs on a thread of the reader's when a report waits for the
  // owner, or room came back after Queue refused one; the owner then calls
  // NextReport and HasRoom on its own thread.
  MessageReader(IncomingMessages& incoming, std::function<void()> wake);
  ~MessageReader();  // waits for the MESSAGEs being read and sorted, if any
  MessageReader(const MessageReader&) = delete;
  MessageReader& operator=(const MessageReader&) = delete;

  // False while the reader is full (from kMostHeld down to half of it).
  bool HasRoom() const;
  // Queues a MESSAGE taken off the socket; false, and nothing queued, when
  // there is no room.
  bool Queue(Datagram datagram);
  // The oldest new MESSAGE answered and not yet reported.
  std::optional<PagerInfo> NextReport();
  // The owner has been woken: a report or room from now on wakes it again.
  void Woken();

 private:
  // A MESSAGE as a reading thread leaves it; no message when it was
  // answered again by its digest, or belle-sip read none in it.
  struct Read {
    Datagram datagram;
    std::optional<SipMessage> message;
  };
  struct Lane {
    std::deque<Datagram> waiting;
    std::deque<Read> read;
    std::deque<Read> spent;  // sorted: for the lane's thread to free
    std::condition_variable changed;
  };

  void ReadLane(Lane& lane);
  void Sort();
  void Release(std::unique_lock<std::mutex>& lock);  // one MESSAGE no longer held
  void Wake(std::unique_lock<std::mutex>& lock);

  IncomingMessages& incoming_;
  const std::function<void()> wake_;
  mutable std::mutex mutex_;
  std::array<Lane, kReadingThreads> lanes_;
  std::condition_variable readOne_;  // for the sorting thread
  size_t nextIn_ = 0;                // the lane the next MESSAGE goes to
  size_t nextSorted_ = 0;            // the lane the next MESSAGE comes from
  size_t held_ = 0;
  std::deque<PagerInfo> reports_;
  bool full_ = false;
  bool refused_ = false;  // Queue refused one since the reader was last full
  bool woken_ = false;    // a wake is on its way to the owner
  bool stopping_ = false;
  std::vector<std::thread> threads_;  // last: they start once the rest is in place
};

}  // namespace sip
