// The run's workers: each hears its own stop, whatever starts after.
#include <gtest/gtest.h>

#include <QDeadlineTimer>

#include <atomic>
#include <functional>
#include <thread>

#include "platform/core/workers.h"

namespace {

bool WaitUntil(const std::function<bool()>& done) {
  const QDeadlineTimer bound(60000);  // a bound for a loaded machine
  while (!done() && !bound.hasExpired()) std::this_thread::yield();
  return done();
}

TEST(Workers, AStopStaysHeardWhenAnotherWorkerStartsMeanwhile) {
  platform::Workers workers;
  std::atomic<const std::atomic<bool>*> firstFlag{nullptr};
  std::atomic<bool> goOn{false};
  std::atomic<int> firstHeard{-1};
  workers.Start([&](const std::atomic<bool>& abort) {
    firstFlag = &abort;
    // Busy until the test lets it look at its flag again.
    while (!goOn) std::this_thread::yield();
    firstHeard = abort ? 1 : 0;
  });
  ASSERT_TRUE(WaitUntil([&] { return firstFlag.load() != nullptr; }));

  // The exit asks every worker to stop and waits for them; meanwhile one
  // more worker starts (a reply that arrives while the program ends).
  std::thread exit([&] { workers.AbortAndJoin(); });
  ASSERT_TRUE(WaitUntil([&] { return firstFlag.load()->load(); })) << "the stop reached the first worker";
  std::atomic<int> secondHeard{-1};
  workers.Start([&](const std::atomic<bool>& abort) { secondHeard = abort ? 1 : 0; });
  ASSERT_TRUE(WaitUntil([&] { return secondHeard != -1; }));
  goOn = true;
  exit.join();

  EXPECT_EQ(firstHeard, 1) << "starting the second worker cleared the first one's stop";
  EXPECT_EQ(secondHeard, 0) << "the second worker was never asked to stop";
  workers.AbortAndJoin();
  EXPECT_EQ(workers.Running(), 0);
}

}  // namespace
