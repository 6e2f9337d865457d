// Whether a MESSAGE the engine hands over is the service's reply.
#pragma once

#include "session/session_state.h"
#include "sip/engine.h"

// True only for the control user at the session's server: the From and
// every address of the top Via name the server (IsFromControlUser), and the
// datagram came from the server's address and SIP port as the transport saw
// it (CameFromServerPort), whatever its headers claim.
bool IsServiceReply(const sip::PagerInfo& message, const SessionState& session);
