// How long a test waits for something that must come (a service up, a
// window open, a reply shown): a bound that only keeps a broken test from
// hanging, generous because the machine may be busy with other work; never
// what a test checks.
#pragma once

#include <chrono>

namespace kivola::test {

inline constexpr int kReadyMs = 60000;
inline constexpr std::chrono::milliseconds kReady{kReadyMs};

}  // namespace kivola::test
