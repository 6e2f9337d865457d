// The import of the service's address list from its "addr" reply. The
// import itself arrives with the address book's synchronisation; the reply
// side hands it a copy of the whole reply body on a worker of its own.
#pragma once

#include <string>
#include <vector>

// Starts ImportAddressCommand on a worker thread with its own copy of the
// body; the caller does not wait for it.
void StartAddressImport(std::string body);

// The worker's job: converts the body and drops the keyword, then fills the
// address table. It does nothing yet.
void ImportAddressCommand(std::string body);

// Test seam: while one exists, the bodies are recorded and no worker starts.
class RecordingAddressImports {
 public:
  RecordingAddressImports();
  ~RecordingAddressImports();
  RecordingAddressImports(const RecordingAddressImports&) = delete;
  RecordingAddressImports& operator=(const RecordingAddressImports&) = delete;

  std::vector<std::string> bodies;

 private:
  friend void StartAddressImport(std::string body);
  RecordingAddressImports* previous_;
};
