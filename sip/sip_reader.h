// belle-sip's reading of the datagrams an engine turn looks at, on a thread
// of its own. belle-sip's parser makes some 3,700 allocations (3.3 MB) for
// one MESSAGE; among the GUI thread's own allocations its cost grew from
// under 1 ms to 4 ms a MESSAGE within a minute of a stream of replies
// (measured), while in a heap of its own (glibc gives each thread one) it
// stays put. The caller waits for the reading, which takes no longer than
// it would where the caller is; nothing here waits on the network.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "sip/sip_message.h"

namespace sip {

class SipReader {
 public:
  SipReader();
  ~SipReader();
  SipReader(const SipReader&) = delete;
  SipReader& operator=(const SipReader&) = delete;

  // SipMessage::Parse of `datagram`, done on the reader's thread.
  std::optional<SipMessage> Read(const std::string& datagram);

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  const std::string* pending_ = nullptr;  // the datagram to read, while one waits
  std::optional<SipMessage> result_;
  bool done_ = false;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once the rest is in place
};

}  // namespace sip
