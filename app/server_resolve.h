// Resolving the SIP server's host name off the GUI thread, for a login that
// arrives as a service reply (the HTTP login resolves it in its own worker).
#pragma once

#include <string>
#include <vector>

#include "platform/core/scoped_swap.h"

// Resolves `host` on a worker and records its addresses in the session on
// the GUI thread, unless another login named another server meanwhile.
void ResolveServerHostLater(const std::string& host);

// Test seam: while one exists, hosts are recorded instead of resolved (a
// fuzz target must not ask the network about every name it makes up).
class RecordingServerResolves {
 public:
  RecordingServerResolves();
  RecordingServerResolves(const RecordingServerResolves&) = delete;
  RecordingServerResolves& operator=(const RecordingServerResolves&) = delete;

  std::vector<std::string> hosts;

 private:
  platform::ScopedSwap<RecordingServerResolves> installed_;
};
