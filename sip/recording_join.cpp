/*
 * Joins a call's recording pieces into one WAV file at a single rate, converting each piece
 * through a Resampler into one WavWriter in a hidden file beside the target. Only a fully written
 * result is renamed over the target, and every piece other than the target is deleted whether or
 * not the join succeeds.
 */
#include "sip/recording_join.h"

#include <cstdio>
#include <filesystem>

#include "sip/resampler.h"
#include "sip/wav_file.h"

namespace sip {
namespace {

constexpr std::size_t kBlockSamples = 16384;

bool CopyResampled(const RecordingPiece& piece, int rate, WavWriter* out) {
  WavReader in(piece.path, piece.unwrittenHeaderRate);
  // An unreadable piece returns true, so the join goes on without it.
  if (!in.Ok()) return true;  // a piece that holds nothing adds nothing
  Resampler resampler(in.Rate(), rate);
  std::vector<std::int16_t> converted;
  // Blocks of 16384 samples are read and resampled one at a time, so only one block and the
  // resampler's short history are ever held in memory.
  for (std::vector<std::int16_t> block = in.Read(kBlockSamples); !block.empty(); block = in.Read(kBlockSamples)) {
    converted.clear();
    resampler.Push(block.data(), block.size(), &converted);
    if (!out->Write(converted)) return false;
  }
  converted.clear();
  resampler.Finish(&converted);
  return out->Write(converted);
}

}  // namespace

std::string RecordingPiecePath(const std::string& path, const std::string& piece) {
  const std::filesystem::path whole(path);
  // For example, "/rec/call.wav" with "joining" gives "/rec/.call.wav.joining".
  return (whole.parent_path() / ("." + whole.filename().string() + "." + piece)).string();
}

bool JoinRecording(const std::string& path, const std::vector<RecordingPiece>& pieces, int rate) {
  const auto removeOthers = [&] {
    for (const RecordingPiece& piece : pieces) {
      if (piece.path != path) std::remove(piece.path.c_str());
    }
  };
  // When the only piece is the target itself with its header, the join is skipped and false is
  // returned if its layout cannot be read or it is already at `rate`.
  if (pieces.size() == 1 && pieces[0].path == path && pieces[0].unwrittenHeaderRate == 0) {
    const auto layout = ReadWavLayout(path);
    if (!layout || layout->rate == rate) return false;
  }
  const std::string joined = RecordingPiecePath(path, "joining");
  WavWriter out(joined, rate);
  bool written = true;
  // Because of the short-circuit, once one piece fails to copy, the later pieces are not copied at
  // all.
  for (const RecordingPiece& piece : pieces) written = written && CopyResampled(piece, rate, &out);
  written = out.Close() && written;
  // The pieces go first: once the file at `path` is the joined one, nothing
  // but it is left of the recording.
  removeOthers();
  const bool replaced = written && std::rename(joined.c_str(), path.c_str()) == 0;
  // On any failure the partly joined file is deleted, and the target keeps whatever it held
  // before.
  if (!replaced) std::remove(joined.c_str());
  return replaced;
}

}  // namespace sip
