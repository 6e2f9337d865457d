// A call's recording as the engine leaves it may come in pieces (the call's
// own, then the local conference's once a third party joined) and at the
// codec's rate; the program names one file at the bridge's clock rate.
#pragma once

#include <string>
#include <vector>

namespace sip {

struct RecordingPiece {
  std::string path;
  // The rate of a piece from the engine's conference recorder, which leaves
  // its header unwritten; 0 for a WAV file with its header.
  int unwrittenHeaderRate = 0;
};

// Joins the WAV files `pieces`, in order, into `path` at `rate`; `path`
// itself may be the first piece. The result replaces `path` only once it is
// written whole, so `path` always holds a whole recording; the pieces other
// than `path` are removed either way. False when `path` was left as it was.
bool JoinRecording(const std::string& path, const std::vector<RecordingPiece>& pieces, int rate);

// Where a piece of the recording `path` is kept until it is joined: beside
// it, hidden, named after it.
std::string RecordingPiecePath(const std::string& path, const std::string& piece);

}  // namespace sip
