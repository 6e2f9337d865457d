// The import of the service's address list from its "addr" reply: the reply
// side hands the whole body, raw as received, to a worker of its own, which
// replaces the user's rows of the address table with the reply's items.
#pragma once

#include <string>
#include <vector>

#include "platform/core/scoped_swap.h"

// Starts ImportAddressCommand on a worker thread with its own copy of the
// body and of the login name; the caller does not wait for it.
void StartAddressImport(std::string body);

// The worker's job: reads the reply's items and replaces the user's rows
// with them in one transaction. True when the table was refilled.
bool ImportAddressCommand(const std::string& body, const std::string& loginName);

// Test seam: while one exists, the bodies are recorded and no worker starts.
class RecordingAddressImports {
 public:
  RecordingAddressImports();
  RecordingAddressImports(const RecordingAddressImports&) = delete;
  RecordingAddressImports& operator=(const RecordingAddressImports&) = delete;

  std::vector<std::string> bodies;

 private:
  friend void StartAddressImport(std::string body);
  platform::ScopedSwap<RecordingAddressImports> installed_;
};
