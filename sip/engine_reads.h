// What the engine reads from its SIP socket, seen on the way. The program
// takes the service's MESSAGEs off the socket itself, between the engine's
// turns; one that comes while the engine reads its socket would be read by
// the engine, which spends milliseconds on it and tells no datagram's source.
// belle-sip reads its socket through bctoolbox's bctbx_recvfrom and
// bctbx_recv; the engine's module defines both, and being loaded with a
// lookup scope of its own, its definitions come before bctoolbox's for
// liblinphone and belle-sip. Before a read of the SIP socket they look at
// the datagram it would take: one the program takes itself is left where it
// is (the read finds nothing for now, as a non-blocking read may, in the
// form belle-sip's channels take for it), and any other is read as asked
// and recorded with its source.
#pragma once

#include <functional>
#include <vector>

#include "sip/sip_socket.h"

namespace sip {

// True for a datagram that the program takes off the socket itself.
using ProgramsOwn = std::function<bool(const Datagram& head)>;

// Records the reads of `descriptor` (the latest few), and leaves it the
// datagrams `own` says are the program's, until StopRecordingReads.
void RecordReads(int descriptor, ProgramsOwn own);
void StopRecordingReads(int descriptor);

// The reads of `descriptor` recorded, the latest first.
std::vector<Datagram> LatestReads(int descriptor);

// Whether any read of `descriptor` passed here since RecordReads: when none
// did, the engine reads around these definitions.
bool ReadsSeen(int descriptor);

}  // namespace sip
