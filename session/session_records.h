// The middle floor's process-wide records back as the program starts with
// them: the session record, the saved logins, both databases closed, no call
// list read, no database reporter, and no SIP agent nor engine in place.
#pragma once

// Shuts the agent down and closes the databases as the exit does; writes
// nothing and sends nothing.
void ResetSessionRecords();
