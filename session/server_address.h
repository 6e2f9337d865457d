// The SIP server's addresses. The login names the server by an address or
// by a host name; the sender check compares the addresses a message came
// from, so a name is resolved once, when the login names it.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "session/session_state.h"

// The addresses `host` names, as text: itself when it is an address, else
// what the resolver gives (IPv4 and IPv6), none when it does not resolve.
// Resolving may wait on the network: never call it on the GUI thread.
// With `abort`, the wait ends (with no addresses) once the flag is set: the
// system's resolver cannot be told to stop, so a name is then looked up on a
// thread of its own, which touches nothing but its answer and is left to end
// by itself; a worker asked to stop never waits for a lookup.
std::vector<std::string> ResolveHostAddresses(std::string_view host, const std::atomic<bool>* abort = nullptr);

// The addresses of the session's server host, none while they were resolved
// for another host (or not at all).
const std::vector<std::string>& ServerAddresses(const SessionState& session);
