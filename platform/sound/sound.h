// Sounds: the program's WAVE resources, played asynchronously. A new sound
// cuts off the one playing; only the ring loops. Tests install a
// RecordingSounds to see what would play.
#pragma once

#include <QFile>
#include <QString>
#include <algorithm>
#include <vector>

#include "platform/core/scoped_swap.h"

namespace platform {

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  virtual void Play(int waveResourceId, bool loop) = 0;
  virtual void Stop() = 0;
};

// Plays ":/sounds/<id>.wav"; a missing resource plays nothing. The ring
// (IDR_WAVE_RING) always loops and no other sound does, whatever `loop` says,
// so a stray flag cannot leave a key beep running.
void PlaySound(int waveResourceId, bool loop = false);
void StopSound();

inline QString SoundResourcePath(int waveResourceId) { return QStringLiteral(":/sounds/%1.wav").arg(waveResourceId); }
// True when the sound's resource is compiled into the program.
inline bool HasSound(int waveResourceId) { return QFile::exists(SoundResourcePath(waveResourceId)); }

// The player is a module of its own, loaded on the first sound; this loads
// it beforehand without holding the GUI thread.
void LoadSoundsInBackground();

// Test seam: while one exists, sounds are recorded instead of played.
class RecordingSounds : public SoundPlayer {
 public:
  struct Played {
    int id;
    bool loop;
  };

  RecordingSounds();
  RecordingSounds(const RecordingSounds&) = delete;
  RecordingSounds& operator=(const RecordingSounds&) = delete;

  void Play(int waveResourceId, bool loop) override;
  void Stop() override;
  // True when that sound was played at least once.
  bool HasPlayed(int waveResourceId) const {
    return std::any_of(played.begin(), played.end(),
                       [waveResourceId](const Played& sound) { return sound.id == waveResourceId; });
  }

  std::vector<Played> played;
  int stops = 0;

 private:
  ScopedSwap<SoundPlayer> installed_;
};

}  // namespace platform
