/*
 * Keeps a list of job threads, each paired with a shared State holding its abort and done flags.
 * Start reaps finished entries before adding one, so the list holds only threads not yet joined.
 * AbortAndJoin sets every abort flag, then joins them all; the process-wide instance does this
 * again when it is destroyed at exit.
 */
#include "platform/core/workers.h"

#include <algorithm>

namespace platform {

Workers::~Workers() { AbortAndJoin(); }

Workers& Workers::Instance() {
  static Workers workers;
  return workers;
}

void Workers::Start(Job job) {
  auto state = std::make_shared<State>();
  std::lock_guard lock(mutex_);
  ReapFinished();
  workers_.push_back({std::thread([state, job = std::move(job)] {
                        job(state->abort);
                        state->done = true;
                      }),
                      state});
}

int Workers::Running() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(workers_.begin(), workers_.end(),
                                        [](const Worker& worker) { return !worker.state->done; }));
}

void Workers::ReapFinished() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->state->done) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void Workers::AbortAndJoin() {
  std::list<Worker> all;
  {
    std::lock_guard lock(mutex_);
    // The workers are taken out under the lock, so the joins wait without holding it.
    all.splice(all.begin(), workers_);
  }
  // Every worker hears it before the first join waits.
  for (Worker& worker : all) worker.state->abort = true;
  for (Worker& worker : all) {
    if (worker.thread.joinable()) worker.thread.join();
  }
}

}  // namespace platform
