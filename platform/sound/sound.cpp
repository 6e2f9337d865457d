/*
 * Routes sound requests to one player on the GUI thread. That player is the test recorder while
 * one is installed; otherwise it is made once from the sound module, or is a silent one when the
 * module gives none. Calls from other threads are posted to the GUI thread.
 */
#include "platform/sound/sound.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <memory>

#include "platform/core/gui_thread.h"
#include "platform/core/program_module.h"
#include "platform/sound/sound_module.h"
#include "resources/resource.h"

namespace platform {

namespace {

ProgramModule& SoundModule() {
  static ProgramModule module(kSoundModule, kSoundEntry);
  return module;
}

// Plays nothing: the sound module could not be loaded.
class SilentPlayer : public SoundPlayer {
 public:
  void Play(int, bool) override {}
  void Stop() override {}
};

// The player of the sound module, made on the first sound; effects must go
// while the application still exists.
SoundPlayer& RealPlayer() {
  static std::unique_ptr<SoundPlayer> player;
  if (!player) {
    // A null entry means the module did not load; a non-null entry that returns no player, as for
    // another interface version, leads to Refuse.
    const auto create = reinterpret_cast<SoundEntry>(SoundModule().Entry());
    if (create) player.reset(create(kSoundInterfaceVersion));
    if (create && !player) SoundModule().Refuse();
    if (!player) player = std::make_unique<SilentPlayer>();
    // Registered with the first player only, so its effects are destroyed before the application
    // object goes.
    qAddPostRoutine([] { player.reset(); });
  }
  return *player;
}

SoundPlayer*& CurrentPlayer() {
  static SoundPlayer* current = nullptr;
  return current;
}

SoundPlayer& Player() {
  SoundPlayer* current = CurrentPlayer();
  // While a recorder is installed the real player is not even created.
  return current ? *current : RealPlayer();
}

}  // namespace

void LoadSoundsInBackground() { SoundModule().LoadInBackground([] {}); }

void PlaySound(int waveResourceId, bool /*loop*/) {
  // The caller's flag is ignored: only the ring loops.
  const bool loop = waveResourceId == IDR_WAVE_RING;
  if (!OnGuiThread()) {
    PostToGui(nullptr, [waveResourceId, loop] { Player().Play(waveResourceId, loop); });
    return;
  }
  Player().Play(waveResourceId, loop);
}

void StopSound() {
  if (!OnGuiThread()) {
    PostToGui(nullptr, [] { Player().Stop(); });
    return;
  }
  Player().Stop();
}

RecordingSounds::RecordingSounds() : installed_(CurrentPlayer(), this) {}

void RecordingSounds::Play(int waveResourceId, bool loop) { played.push_back({waveResourceId, loop}); }

void RecordingSounds::Stop() { ++stops; }

}  // namespace platform
