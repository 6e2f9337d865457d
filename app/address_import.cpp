/*
 * Hands an address reply's body to a worker, which replaces the login's contact rows with the
 * parsed items. While a RecordingAddressImports exists, installed through its ScopedSwap member in
 * the slot Recorder() returns, bodies are only appended to its list.
 */
#include "app/address_import.h"

#include <atomic>
#include <utility>

#include "platform/core/workers.h"
#include "session/address_book.h"
#include "session/database.h"
#include "session/session_state.h"

namespace {

RecordingAddressImports*& Recorder() {
  static RecordingAddressImports* current = nullptr;
  return current;
}

}  // namespace

RecordingAddressImports::RecordingAddressImports() : installed_(Recorder(), this) {}

void StartAddressImport(std::string body) {
  if (RecordingAddressImports* recorder = Recorder()) {
    recorder->bodies.push_back(std::move(body));
    return;
  }
  platform::Workers::Instance().Start(
      [body = std::move(body), loginName = g_session.loginName](const std::atomic<bool>& abort) {
        // An aborted worker skips the import. The login name was copied when the job started, so a
        // later login cannot redirect it.
        if (!abort) ImportAddressCommand(body, loginName);
      });
}

bool ImportAddressCommand(const std::string& body, const std::string& loginName) {
  return ReplaceUserContacts(g_memDb, loginName, ParseAddrReply(body));
}
