/*
 * Picks the core's next iteration period: a fixed period if set, else busy or idle.
 */
#include "sip/iteration_policy.h"

namespace sip {

int NextIterationMs(const IterationState& state) {
  if (state.fixedMs > 0) return state.fixedMs;
  if (state.moving || state.sinceActivity < kSettleWindow) return kBusyIterateMs;
  return kIdleIterateMs;
}

}  // namespace sip
