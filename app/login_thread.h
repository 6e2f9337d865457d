// The login over HTTP: a worker posts the login form with its own copy of
// the typed name and password; its answer is handled on the GUI thread.
#pragma once

#include <string>

// Starts the login worker for the name and password in the session record.
void StartLoginThread();

// Handles the login answer on the GUI thread: `answered` is false when no
// answer arrived. Public so the road from answer to window can be tested.
void HandleLoginReply(bool answered, const std::string& reply);
