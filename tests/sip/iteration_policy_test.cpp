// How soon the engine's core is iterated: often while something moves or
// just moved, seldom when idle, and a fixed period when one is asked for.
#include <gtest/gtest.h>

#include "sip/iteration_policy.h"

namespace {

using std::chrono::milliseconds;

TEST(IterationPolicy, BusyWhileMovingOrJustActiveIdleOtherwise) {
  struct Case {
    bool moving;
    milliseconds sinceActivity;
    int fixedMs;
    int expected;
  };
  const Case cases[] = {
      {true, milliseconds(60000), 0, sip::kBusyIterateMs},  // a call ringing for a minute
      {false, milliseconds(0), 0, sip::kBusyIterateMs},     // data just came
      {false, sip::kSettleWindow - milliseconds(1), 0, sip::kBusyIterateMs},
      {false, sip::kSettleWindow, 0, sip::kIdleIterateMs},  // settled
      {false, milliseconds(60000), 0, sip::kIdleIterateMs},
      {true, milliseconds(0), 20, 20},  // the old fixed period
      {false, milliseconds(60000), 20, 20},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sip::NextIterationMs({c.moving, c.sinceActivity, c.fixedMs}), c.expected)
        << "moving " << c.moving << ", " << c.sinceActivity.count() << " ms since activity";
  }
  EXPECT_LT(sip::kBusyIterateMs, 20) << "faster than the old fixed period while moving";
  EXPECT_GT(sip::kIdleIterateMs, 20) << "slower than it when idle";
}

}  // namespace
