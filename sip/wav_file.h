// Writes a mono 16-bit PCM WAV file: the silent "microphone" of file mode and
// the empty recording that stands until a call's media starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sip {

bool WriteMonoWav(const std::string& path, int sampleRate, const std::vector<int16_t>& samples);

}  // namespace sip
