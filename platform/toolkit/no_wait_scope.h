// Code that runs for a caller which must not wait on the user. The SIP
// engine's callbacks run on the GUI thread inside the engine's own turn: a
// modal box opened there would hold every SIP message until it is dismissed.
// While a NoWaitScope exists on a thread, message boxes asked for on it are
// queued to the event loop and shown once the caller has returned.
#pragma once

namespace platform {

class NoWaitScope {
 public:
  NoWaitScope();
  ~NoWaitScope();
  NoWaitScope(const NoWaitScope&) = delete;
  NoWaitScope& operator=(const NoWaitScope&) = delete;
};

// True while a NoWaitScope exists on the calling thread.
bool InNoWaitScope();

}  // namespace platform
