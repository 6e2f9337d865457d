// The service's MESSAGEs, read, sorted and answered on a thread of their own.
// belle-sip's parser costs some 24 million instructions a MESSAGE (0.2 ms on
// an idle core, up to 0.75 ms on a busy one): on the GUI thread, where the
// engine runs, a stream of 1,000 replies a second would leave the windows
// and the engine no time. The engine's turn takes each MESSAGE off the
// socket (a few microseconds) and queues it here, in the order it came; this
// thread answers it (sendto on the engine's socket is safe from any thread)
// and hands each new one back, in the same order, for the engine to report
// on its own thread. Nothing here waits on the network, and the GUI thread
// never waits for this one.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "sip/engine.h"
#include "sip/incoming_messages.h"
#include "sip/sip_socket.h"

namespace sip {

class MessageReader {
 public:
  // At most this many MESSAGEs wait here, to be read or to be reported (half
  // a second of a stream of 1,000/s, some 0.3 MB). Past it the engine's turn
  // leaves the rest in the kernel's queue of the socket until this thread or
  // the reports have caught up with half of it; what the kernel cannot hold
  // either, the sender sends again (it has no answer yet).
  static constexpr size_t kMostWaiting = 500;

  // `wake` runs on the reader's thread when a report waits for the owner,
  // or room came back after Queue refused one; the owner then calls
  // NextReport and HasRoom on its own thread.
  MessageReader(IncomingMessages& incoming, std::function<void()> wake);
  ~MessageReader();  // waits for the MESSAGE being read, if any
  MessageReader(const MessageReader&) = delete;
  MessageReader& operator=(const MessageReader&) = delete;

  // False while the queue is full (from kMostWaiting down to half of it).
  bool HasRoom() const;
  // Queues a MESSAGE taken off the socket; false, and nothing queued, when
  // there is no room.
  bool Queue(Datagram datagram);
  // The oldest new MESSAGE answered and not yet reported.
  std::optional<PagerInfo> NextReport();
  // The owner has been woken: a report or room from now on wakes it again.
  void Woken();

 private:
  void Run();
  bool Full() const;                                  // with the lock held
  void NoteRoom(std::unique_lock<std::mutex>& lock);  // wakes the owner when room came back
  void Wake(std::unique_lock<std::mutex>& lock);

  IncomingMessages& incoming_;
  const std::function<void()> wake_;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Datagram> waiting_;
  std::deque<PagerInfo> reports_;
  bool full_ = false;
  bool refused_ = false;  // Queue refused one since the queue was last full
  bool woken_ = false;    // a wake is on its way to the owner
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once the rest is in place
};

}  // namespace sip
