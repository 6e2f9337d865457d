// Worker threads of the run. Each worker gets its inputs by value, can be told
// to stop, and is joined before the windows and databases go away at exit.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

class Workers {
 public:
  // The flag is the worker's own: set when it is asked to stop.
  using Job = std::function<void(const std::atomic<bool>& abort)>;

  Workers() = default;
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  void Start(Job job);
  // Number of workers that have not finished yet.
  int Running() const;
  // Asks every worker to stop and waits for all of them. A worker must give
  // up at its flag; one that waits on something that cannot be stopped (a
  // name lookup) waits beside it, not in it (see ResolveHostAddresses).
  void AbortAndJoin();

  // The workers of the process.
  static Workers& Instance();

 private:
  // What the worker's thread and the list share; the thread never touches
  // the list, so it may end after the list has let it go.
  struct State {
    std::atomic<bool> abort{false};
    std::atomic<bool> done{false};
  };
  struct Worker {
    std::thread thread;
    std::shared_ptr<State> state;
  };
  void ReapFinished();

  mutable std::mutex mutex_;
  std::list<Worker> workers_;
};

}  // namespace platform
