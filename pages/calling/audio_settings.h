// The saved audio settings, row 1 of table "audio": the playback and capture
// devices and the speaker and microphone slider positions (0 to 65535).
#pragma once

#include <optional>
#include <string>

struct AudioSettings {
  std::string playbackDevice;  // an index of the audio library, or "*" for the default
  std::string captureDevice;
  int speakerVolume = 0;
  int micVolume = 0;
};

// Row 1 as stored ("SELECT * FROM audio where id=1", columns by position; a
// volume that is not a number reads as 0); none when there is no such row.
std::optional<AudioSettings> ReadAudioSettings();
