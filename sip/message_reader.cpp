#include "sip/message_reader.h"

#include <utility>

namespace sip {
namespace {

// A MESSAGE off the socket, answered; its report when it is a new one.
std::optional<PagerInfo> ReadAndAnswer(IncomingMessages& incoming, const Datagram& datagram) {
  if (incoming.AnswerAgain(datagram)) return std::nullopt;
  // What belle-sip reads no MESSAGE in is dropped: the engine's stack, the
  // same parser, would drop it too.
  std::optional<SipMessage> message = SipMessage::Parse(datagram.bytes);
  if (!message) return std::nullopt;
  PagerInfo report;
  if (incoming.Take(*message, datagram, &report) != IncomingMessages::Taken::New) return std::nullopt;
  return report;
}

}  // namespace

MessageReader::MessageReader(IncomingMessages& incoming, std::function<void()> wake)
    : incoming_(incoming), wake_(std::move(wake)), thread_([this] { Run(); }) {}

MessageReader::~MessageReader() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  arrived_.notify_all();
  thread_.join();
}

bool MessageReader::HasRoom() const {
  const std::lock_guard lock(mutex_);
  return !full_;
}

bool MessageReader::Queue(Datagram datagram) {
  {
    const std::lock_guard lock(mutex_);
    if (full_) {
      refused_ = true;
      return false;
    }
    waiting_.push_back(std::move(datagram));
    full_ = waiting_.size() + reports_.size() >= kMostWaiting;
  }
  arrived_.notify_one();
  return true;
}

std::optional<PagerInfo> MessageReader::NextReport() {
  std::unique_lock lock(mutex_);
  if (reports_.empty()) return std::nullopt;
  PagerInfo report = std::move(reports_.front());
  reports_.pop_front();
  NoteRoom(lock);
  return report;
}

void MessageReader::Woken() {
  const std::lock_guard lock(mutex_);
  woken_ = false;
}

void MessageReader::NoteRoom(std::unique_lock<std::mutex>& lock) {
  if (!full_ || waiting_.size() + reports_.size() > kMostWaiting / 2) return;
  full_ = false;
  if (std::exchange(refused_, false)) Wake(lock);
}

void MessageReader::Wake(std::unique_lock<std::mutex>& lock) {
  (void)lock;  // held: one wake at a time is on its way
  if (std::exchange(woken_, true)) return;
  if (wake_) wake_();
}

void MessageReader::Run() {
  std::unique_lock lock(mutex_);
  while (true) {
    arrived_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    if (stopping_) return;
    const Datagram datagram = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    std::optional<PagerInfo> report = ReadAndAnswer(incoming_, datagram);
    lock.lock();
    if (report) {
      reports_.push_back(std::move(*report));
      Wake(lock);
    }
    NoteRoom(lock);
  }
}

}  // namespace sip
