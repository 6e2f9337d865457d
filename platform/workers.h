// Worker threads of the run. Each worker gets its inputs by value, can be told
// to stop, and is joined before the windows and databases go away at exit.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace platform {

class Workers {
 public:
  using Job = std::function<void(const std::atomic<bool>& abort)>;

  Workers() = default;
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  void Start(Job job);
  // Number of workers that have not finished yet.
  int Running() const;
  // Asks every worker to stop and waits for all of them.
  void AbortAndJoin();

  // The workers of the process.
  static Workers& Instance();

 private:
  struct Worker {
    std::thread thread;
    bool done = false;
  };
  void ReapFinished();

  mutable std::mutex mutex_;
  std::list<Worker> workers_;
  std::atomic<bool> abort_{false};
  std::atomic<int> running_{0};
};

}  // namespace platform
