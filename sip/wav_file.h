// Writes a mono 16-bit PCM WAV file: the silent "microphone" of file mode and
// the empty recording that stands until a call's media starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sip {

// False when the file could not be written whole (a full or read-only
// folder); it then leaves no file behind.
bool WriteMonoWav(const std::string& path, int sampleRate, const std::vector<int16_t>& samples);

// True when the file begins with a whole WAV header: a recording, perhaps
// empty, and not a file that a failed write left.
bool IsWavFile(const std::string& path);

}  // namespace sip
