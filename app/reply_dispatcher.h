// The dispatcher of the service's replies: every SIP MESSAGE the engine hands
// the program. Only the control user on the service's server is heard; the
// body is split into its fields and the first field, the keyword, picks the
// handler that updates the session record and the windows concerned.
#pragma once

#include <string_view>

#include "app/reply_windows.h"
#include "sip/engine.h"

// The engine's pager callback. Runs on the GUI thread; a call from another
// thread is handed over to it, in order.
void on_pager(const sip::PagerInfo& message);

// Dispatches an accepted reply body into `windows`. Handlers never wait: a
// box and the messages to the login window are queued to the event loop.
void DispatchServiceReply(std::string_view body, const ReplyWindows& windows);
