// What the engine reads from its SIP socket, seen on the way. The program
// takes the service's MESSAGEs off the socket itself, but one that comes
// between its last look at an empty queue and the engine's next read is read
// by the engine, which tells no datagram's source. belle-sip reads its socket
// through bctoolbox's bctbx_recvfrom and bctbx_recv; the engine's module
// defines both, and being loaded with a lookup scope of its own, its
// definitions come before bctoolbox's for liblinphone and belle-sip. They
// record the reads of the SIP socket with their source and pass every call
// on unchanged.
#pragma once

#include <vector>

#include "sip/sip_socket.h"

namespace sip {

// Records the reads of `descriptor` (the latest few) until StopRecordingReads.
void RecordReads(int descriptor);
void StopRecordingReads(int descriptor);

// The reads of `descriptor` recorded, the latest first.
std::vector<Datagram> LatestReads(int descriptor);

// Whether any read of `descriptor` passed here since RecordReads: when none
// did, the engine reads around these definitions.
bool ReadsSeen(int descriptor);

}  // namespace sip
