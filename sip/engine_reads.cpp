#include "sip/engine_reads.h"

#include <dlfcn.h>
#include <errno.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

// bctoolbox's declarations are not included here: these definitions are
// exported from the module, which hides everything else.
extern "C" {
__attribute__((visibility("default"))) ssize_t bctbx_recvfrom(int socket, void* buffer, size_t length, int flags,
                                                              sockaddr* address, socklen_t* addressLength);
__attribute__((visibility("default"))) ssize_t bctbx_recv(int socket, void* buffer, size_t length, int flags);
}

namespace sip {
namespace {

// A SIP stack reads a datagram in one call; a few are enough to find the one
// the engine reports on.
constexpr size_t kKeptReads = 16;

struct Recording {
  ProgramsOwn own;
  std::deque<Datagram> reads;      // latest first
  std::optional<Endpoint> peeked;  // the source of the datagram peeked at last
  bool seen = false;
};

// Process-wide, as the functions that feed it are.
struct ReadRecord {
  std::mutex mutex;
  std::map<int, Recording> sockets;
};

ReadRecord& Record() {
  static ReadRecord record;
  return record;
}

// The program's test of `socket`'s datagrams; none when it is not recorded.
std::optional<ProgramsOwn> Recorded(int socket) {
  ReadRecord& record = Record();
  const std::lock_guard lock(record.mutex);
  const auto found = record.sockets.find(socket);
  if (found == record.sockets.end()) return std::nullopt;
  return found->second.own;
}

// A read of `socket`: a peek tells where the datagram the next read takes
// comes from; a read without its source is the one peeked at.
void Note(int socket, const void* bytes, ssize_t length, int flags, const sockaddr* from, socklen_t fromLength) {
  ReadRecord& record = Record();
  const std::lock_guard lock(record.mutex);
  const auto found = record.sockets.find(socket);
  if (found == record.sockets.end()) return;
  Recording& recording = found->second;
  recording.seen = true;
  std::optional<Endpoint> source;
  if (from && fromLength > 0) {
    Endpoint endpoint;
    endpoint.size = std::min<socklen_t>(fromLength, sizeof endpoint.address);
    std::memcpy(&endpoint.address, from, endpoint.size);
    source = endpoint;
  }
  if ((flags & MSG_PEEK) != 0) {
    if (source) recording.peeked = source;
    return;
  }
  if (!source) source = recording.peeked;
  recording.peeked.reset();
  if (length <= 0 || !source) return;
  Datagram datagram;
  datagram.bytes.assign(static_cast<const char*>(bytes), static_cast<size_t>(length));
  datagram.sourceHost = source->Host();
  datagram.sourcePort = source->Port();
  recording.reads.push_front(std::move(datagram));
  if (recording.reads.size() > kKeptReads) recording.reads.pop_back();
}

using RecvFrom = ssize_t (*)(int, void*, size_t, int, sockaddr*, socklen_t*);
using Recv = ssize_t (*)(int, void*, size_t, int);

// bctoolbox's own definitions, next in the lookup order; the system's calls,
// which they wrap, when there are none.
RecvFrom NextRecvFrom() {
  static const RecvFrom next = [] {
    void* found = dlsym(RTLD_NEXT, "bctbx_recvfrom");
    return found ? reinterpret_cast<RecvFrom>(found)
                 : [](int socket, void* buffer, size_t length, int flags, sockaddr* address, socklen_t* size) {
                     return ::recvfrom(socket, buffer, length, flags, address, size);
                   };
  }();
  return next;
}

Recv NextRecv() {
  static const Recv next = [] {
    void* found = dlsym(RTLD_NEXT, "bctbx_recv");
    return found ? reinterpret_cast<Recv>(found) : [](int socket, void* buffer, size_t length, int flags) {
      return ::recv(socket, buffer, length, flags);
    };
  }();
  return next;
}

// True when the datagram a read of `socket` would take is the program's.
bool LeftForTheProgram(int socket, const ProgramsOwn& own) {
  if (!own) return false;
  thread_local std::vector<char> buffer(65536);
  sockaddr_storage source{};
  socklen_t size = sizeof source;
  const ssize_t length = NextRecvFrom()(socket, buffer.data(), buffer.size(), MSG_PEEK | MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr*>(&source), &size);
  if (length < 0) return false;
  Endpoint from;
  from.address = source;
  from.size = size;
  Datagram head;
  head.bytes.assign(buffer.data(), static_cast<size_t>(length));
  head.sourceHost = from.Host();
  head.sourcePort = from.Port();
  return own(head);
}

// What a read that leaves the head where it is returns: nothing for now.
// belle-sip's channels pass a read's result on as their own and take only a
// negative errno for "would block"; a plain -1, even with errno EWOULDBLOCK,
// is a receive error, which ends every transaction the engine has with the
// peer whose datagram was peeked at (measured: its REGISTER fails with 408).
ssize_t NothingForNow() {
  errno = EWOULDBLOCK;
  return -EWOULDBLOCK;
}

}  // namespace

void RecordReads(int descriptor, ProgramsOwn own) {
  ReadRecord& record = Record();
  const std::lock_guard lock(record.mutex);
  record.sockets[descriptor] = Recording{};
  record.sockets[descriptor].own = std::move(own);
}

void StopRecordingReads(int descriptor) {
  ReadRecord& record = Record();
  const std::lock_guard lock(record.mutex);
  record.sockets.erase(descriptor);
}

std::vector<Datagram> LatestReads(int descriptor) {
  ReadRecord& record = Record();
  const std::lock_guard lock(record.mutex);
  const auto found = record.sockets.find(descriptor);
  if (found == record.sockets.end()) return {};
  return {found->second.reads.begin(), found->second.reads.end()};
}

bool ReadsSeen(int descriptor) {
  ReadRecord& record = Record();
  const std::lock_guard lock(record.mutex);
  const auto found = record.sockets.find(descriptor);
  return found != record.sockets.end() && found->second.seen;
}

}  // namespace sip

ssize_t bctbx_recvfrom(int socket, void* buffer, size_t length, int flags, sockaddr* address,
                       socklen_t* addressLength) {
  const std::optional<sip::ProgramsOwn> own = sip::Recorded(socket);
  if (!own) return sip::NextRecvFrom()(socket, buffer, length, flags, address, addressLength);
  if ((flags & MSG_PEEK) == 0 && sip::LeftForTheProgram(socket, *own)) return sip::NothingForNow();
  // The source is wanted even when the caller does not ask for it.
  sockaddr_storage ownAddress{};
  socklen_t ownLength = sizeof ownAddress;
  sockaddr* const from = address ? address : reinterpret_cast<sockaddr*>(&ownAddress);
  socklen_t* const fromLength = address ? addressLength : &ownLength;
  const ssize_t read = sip::NextRecvFrom()(socket, buffer, length, flags, from, fromLength);
  if (read >= 0) sip::Note(socket, buffer, read, flags, from, fromLength ? *fromLength : 0);
  return read;
}

ssize_t bctbx_recv(int socket, void* buffer, size_t length, int flags) {
  const std::optional<sip::ProgramsOwn> own = sip::Recorded(socket);
  if (own && (flags & MSG_PEEK) == 0 && sip::LeftForTheProgram(socket, *own)) return sip::NothingForNow();
  const ssize_t read = sip::NextRecv()(socket, buffer, length, flags);
  if (read >= 0 && own) sip::Note(socket, buffer, read, flags, nullptr, 0);
  return read;
}
