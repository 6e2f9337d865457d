// The login over HTTP: a worker posts the login form with its own copy of
// the typed name and password; its answer is handled on the GUI thread.
#pragma once

#include "session/login_reply.h"

// Starts the login worker for the name and password in the session record.
void StartLoginThread();

// Handles the login answer, as the worker read it, on the GUI thread:
// `answered` is false when no answer arrived.
void HandleLoginReply(bool answered, const HttpLoginReply& login);
