// How soon the engine's core is iterated next. Each SIP hop the core handles
// waits for an iteration, and it takes one incoming request per iteration, so
// the core is iterated at once when its socket has data, soon while anything
// moves, and seldom when idle (each iteration costs some 50 us of CPU).
#pragma once

#include <chrono>

namespace sip {

struct IterationState {
  bool moving = false;                         // a call being set up, a registration, a message under way
  std::chrono::milliseconds sinceActivity{0};  // since the last data or operation
  int fixedMs = 0;                             // a fixed period instead of all this (0: none)
};

// While something moves, and for a while after the last activity (the core
// finishes some work on the iteration after the one that began it).
inline constexpr int kBusyIterateMs = 5;
inline constexpr std::chrono::milliseconds kSettleWindow{200};
// Idle: timers (retransmissions, refreshes, keep-alives) are seconds apart;
// data wakes the core through its socket anyway.
inline constexpr int kIdleIterateMs = 100;

int NextIterationMs(const IterationState& state);

}  // namespace sip
