/*
 * Defines the single process-wide session record that the header declares.
 */
#include "session/session_state.h"

SessionState g_session;
