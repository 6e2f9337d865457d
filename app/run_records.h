// The process-wide records of a run, put back as the program starts with
// them: one reset per floor, and the whole run's, which the program's start
// and the tests share. No reset touches the disk or the network.
#pragma once

// The user interface's records: the page registry, the dial guards, the
// conference members, the call-record and address-book rows and their
// paging, the SMS draft, the sound-device table and the mixer (closed), and
// the last news address.
void ResetWindowRecords();

// Every floor's records: the ground's (workers stopped, skin released), the
// user interface's, then the session's (agent shut down, databases closed).
void ResetRunRecords();
