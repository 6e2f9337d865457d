// Resolving the SIP server's host name off the GUI thread, for a login that
// arrives as a service reply (the HTTP login resolves it in its own worker).
#pragma once

#include <string>

// Resolves `host` on a worker and records its addresses in the session on
// the GUI thread, unless another login named another server meanwhile.
void ResolveServerHostLater(const std::string& host);
