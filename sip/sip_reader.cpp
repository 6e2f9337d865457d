/*
 * Runs SipMessage::Parse on one worker thread. Read publishes a pointer to the caller's datagram
 * under the mutex and blocks until Run, which parses with the lock released, stores the result and
 * sets done_.
 */
#include "sip/sip_reader.h"

namespace sip {

SipReader::SipReader() : thread_([this] { Run(); }) {}

SipReader::~SipReader() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();  // it only ever reads a datagram, never waits on anything else
}

std::optional<SipMessage> SipReader::Read(const std::string& datagram) {
  std::unique_lock lock(mutex_);
  pending_ = &datagram;
  done_ = false;
  changed_.notify_all();
  changed_.wait(lock, [this] { return done_; });
  std::optional<SipMessage> result = std::move(result_);
  result_.reset();
  return result;
}

void SipReader::Run() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return stopping_ || pending_ != nullptr; });
    if (stopping_) return;
    // The caller's string is still alive here because Read is blocked until done_ is set.
    const std::string& datagram = *pending_;
    lock.unlock();
    std::optional<SipMessage> result = SipMessage::Parse(datagram);
    lock.lock();
    result_ = std::move(result);
    pending_ = nullptr;
    done_ = true;
    changed_.notify_all();
  }
}

}  // namespace sip
