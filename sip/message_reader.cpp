/*
 * Datagrams pass through the reader in the order they arrive. Queue deals each one round-robin to
 * a lane, the lane's thread parses it without the lock, and the sorting thread takes lanes in the
 * same round-robin order, so the k-th queued MESSAGE is always the k-th sorted. One mutex guards
 * every queue, counter and flag, and each thread drops it only around a parse, a free or a Take. A
 * sorted read goes back to its lane to be freed there: a new one becomes a report that keeps its
 * slot until NextReport, and anything else releases its slot at once.
 */
#include "sip/message_reader.h"

#include <utility>

namespace sip {

MessageReader::MessageReader(IncomingMessages& incoming, std::function<void()> wake)
    : incoming_(incoming), wake_(std::move(wake)) {
  // One thread per lane, then the sorter; each lane thread holds a reference to its own lane.
  for (Lane& lane : lanes_) threads_.emplace_back([this, &lane] { ReadLane(lane); });
  threads_.emplace_back([this] { Sort(); });
}

MessageReader::~MessageReader() {
  {
    const std::lock_guard lock(mutex_);
    // Set under the mutex so no thread can check its wait predicate, miss the flag and then sleep.
    stopping_ = true;
  }
  for (Lane& lane : lanes_) lane.changed.notify_all();
  readOne_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool MessageReader::HasRoom() const {
  const std::lock_guard lock(mutex_);
  return !full_;
}

bool MessageReader::Queue(Datagram datagram) {
  const std::lock_guard lock(mutex_);
  if (full_) {
    refused_ = true;
    return false;
  }
  Lane& lane = lanes_[nextIn_];
  nextIn_ = (nextIn_ + 1) % lanes_.size();
  lane.waiting.push_back(std::move(datagram));
  // held_ counts every MESSAGE queued, being read, being sorted or waiting as a report, so the
  // 500th of these turns the reader full.
  full_ = ++held_ >= kMostHeld;
  lane.changed.notify_one();
  return true;
}

std::optional<PagerInfo> MessageReader::NextReport() {
  std::unique_lock lock(mutex_);
  if (reports_.empty()) return std::nullopt;
  PagerInfo report = std::move(reports_.front());
  reports_.pop_front();
  Release(lock);
  return report;
}

void MessageReader::Woken() {
  const std::lock_guard lock(mutex_);
  woken_ = false;
}

void MessageReader::Release(std::unique_lock<std::mutex>& lock) {
  --held_;
  // Room comes back only once held_ is down to 250, not after each freed slot, so the owner's turn
  // does not switch between reading and leaving the socket on every MESSAGE.
  if (!full_ || held_ > kMostHeld / 2) return;
  full_ = false;
  // The owner is woken only if Queue refused something while full; otherwise it never stopped
  // queueing.
  if (std::exchange(refused_, false)) Wake(lock);
}

void MessageReader::Wake(std::unique_lock<std::mutex>& lock) {
  (void)lock;  // held: one wake at a time is on its way
  // woken_ stays set until the owner calls Woken, so a burst of reports and returned room makes
  // one wake_ call, not one per event.
  if (std::exchange(woken_, true)) return;
  if (wake_) wake_();
}

void MessageReader::ReadLane(Lane& lane) {
  std::unique_lock lock(mutex_);
  while (true) {
    lane.changed.wait(lock, [&] { return stopping_ || !lane.waiting.empty() || !lane.spent.empty(); });
    if (stopping_) return;
    std::deque<Read> spent;
    spent.swap(lane.spent);
    std::optional<Datagram> datagram;
    if (!lane.waiting.empty()) {
      datagram = std::move(lane.waiting.front());
      lane.waiting.pop_front();
    }
    lock.unlock();
    // The previous reads are destroyed here, on this lane's thread and outside the lock.
    spent.clear();  // freed where it was allocated
    if (!datagram) {
      lock.lock();
      continue;
    }
    Read read{std::move(*datagram), std::nullopt};
    // A byte-identical repeat is answered unread; what belle-sip reads no
    // MESSAGE in is dropped, as the engine's stack, the same parser, would.
    if (!incoming_.AnswerAgain(read.datagram)) read.message = SipMessage::Parse(read.datagram.bytes);
    lock.lock();
    lane.read.push_back(std::move(read));
    readOne_.notify_one();
  }
}

void MessageReader::Sort() {
  std::unique_lock lock(mutex_);
  while (true) {
    // Waits for the lane next in turn even when the other lane has reads ready; this is what keeps
    // arrival order.
    readOne_.wait(lock, [this] { return stopping_ || !lanes_[nextSorted_].read.empty(); });
    if (stopping_) return;
    Lane& lane = lanes_[nextSorted_];
    nextSorted_ = (nextSorted_ + 1) % lanes_.size();
    Read read = std::move(lane.read.front());
    lane.read.pop_front();
    lock.unlock();
    std::optional<PagerInfo> report;
    if (read.message) {
      PagerInfo taken;
      if (incoming_.Take(*read.message, read.datagram, &taken) == IncomingMessages::Taken::New) {
        report = std::move(taken);
      }
    }
    lock.lock();
    lane.spent.push_back(std::move(read));
    lane.changed.notify_one();
    if (report) {
      reports_.push_back(std::move(*report));
      // The slot stays held until NextReport pops this report.
      Wake(lock);
    } else {
      Release(lock);
    }
  }
}

}  // namespace sip
