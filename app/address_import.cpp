#include "app/address_import.h"

#include <atomic>
#include <utility>

#include "platform/workers.h"

namespace {

RecordingAddressImports*& Recorder() {
  static RecordingAddressImports* current = nullptr;
  return current;
}

}  // namespace

RecordingAddressImports::RecordingAddressImports() : previous_(Recorder()) { Recorder() = this; }

RecordingAddressImports::~RecordingAddressImports() { Recorder() = previous_; }

void StartAddressImport(std::string body) {
  if (RecordingAddressImports* recorder = Recorder()) {
    recorder->bodies.push_back(std::move(body));
    return;
  }
  platform::Workers::Instance().Start(
      [body = std::move(body)](const std::atomic<bool>&) { ImportAddressCommand(body); });
}

void ImportAddressCommand(std::string body) {
  // The address book's synchronisation fills this in; the copy is the
  // worker's own, so nothing else holds on to it.
  static_cast<void>(body);
}
