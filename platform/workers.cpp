/*
 * Runs each job on a thread of its own; finished threads are joined by the next Start, the rest by
 * AbortAndJoin, which the process-wide instance's destructor also calls.
 */
#include "platform/workers.h"

namespace platform {

Workers::~Workers() { AbortAndJoin(); }

Workers& Workers::Instance() {
  static Workers workers;
  return workers;
}

void Workers::Start(Job job) {
  std::lock_guard lock(mutex_);
  ReapFinished();
  // The stop flag is shared by every worker, so a new job must not start seeing the one a previous
  // AbortAndJoin left set.
  abort_ = false;
  ++running_;
  workers_.emplace_back();
  Worker& worker = workers_.back();
  worker.thread = std::thread([this, &worker, job = std::move(job)] {
    job(abort_);
    std::lock_guard done(mutex_);
    worker.done = true;
    --running_;
  });
}

int Workers::Running() const { return running_; }

void Workers::ReapFinished() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void Workers::AbortAndJoin() {
  abort_ = true;
  std::list<Worker> all;
  {
    std::lock_guard lock(mutex_);
    // Joining happens after the lock is released, since each finishing thread takes the same mutex
    // to mark itself done.
    all.splice(all.begin(), workers_);
  }
  for (Worker& worker : all) {
    if (worker.thread.joinable()) worker.thread.join();
  }
}

}  // namespace platform
