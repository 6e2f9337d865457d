/*
 * Resolves the SIP server's host name on a worker thread and posts the addresses back to the GUI
 * thread, which owns the session record. While a RecordingServerResolves exists, hosts are
 * appended to its list instead.
 */
#include "app/server_resolve.h"

#include "platform/core/gui_thread.h"
#include "platform/core/workers.h"
#include "session/server_address.h"
#include "session/session_state.h"

namespace {

RecordingServerResolves*& Recording() {
  static RecordingServerResolves* recording = nullptr;
  return recording;
}

}  // namespace

void ResolveServerHostLater(const std::string& host) {
  if (RecordingServerResolves* recording = Recording()) {
    recording->hosts.push_back(host);
    return;
  }
  platform::Workers::Instance().Start([host](const std::atomic<bool>& abort) {
    std::vector<std::string> addresses = ResolveHostAddresses(host, &abort);
    if (abort) return;
    platform::PostToGui(nullptr, [host, addresses = std::move(addresses)] {
      // A later login may have changed serverHost in the meantime, and then this stale result is
      // dropped.
      if (g_session.serverHost != host) return;
      g_session.resolvedHost = host;
      g_session.resolvedAddresses = addresses;
    });
  });
}

RecordingServerResolves::RecordingServerResolves() : installed_(Recording(), this) {}
