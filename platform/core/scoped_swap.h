// A test's stand-in put into the pointer the program reads for the real
// thing, for as long as the stand-in lives; the pointer before it comes back
// at its end, so stand-ins nest.
#pragma once

#include <utility>

namespace platform {

template <typename T>
class ScopedSwap {
 public:
  ScopedSwap(T*& slot, T* standIn) : slot_(slot), previous_(std::exchange(slot, standIn)) {}
  ~ScopedSwap() { slot_ = previous_; }
  ScopedSwap(const ScopedSwap&) = delete;
  ScopedSwap& operator=(const ScopedSwap&) = delete;

 private:
  T*& slot_;
  T* const previous_;
};

}  // namespace platform
