/*
 * Plays resource sounds through a replaceable player. CurrentPlayer is null unless a
 * RecordingSounds object has put itself in; when it is null, Player falls back to the Qt player.
 * PlaySound and StopSound run on the GUI thread and post themselves there from any other thread.
 * The Qt player keeps one playing effect at a time and frees its effects through a Qt post routine
 * when the application ends.
 */
#include "platform/sound.h"

#include <QCoreApplication>
#include <QFile>
#include <QSoundEffect>
#include <QString>
#include <QUrl>
#include <map>
#include <memory>

#include "platform/gui_thread.h"
#include "resources/resource.h"

namespace platform {

namespace {

// Id 12 gives ":/sounds/12.wav"; EffectFor prefixes "qrc" to make it a URL.
QString ResourcePath(int waveResourceId) { return QStringLiteral(":/sounds/%1.wav").arg(waveResourceId); }

// One effect per sound, loaded on first use. With no sound device an effect
// never reports a short sound finished, so nothing here waits for one.
class QtSoundPlayer : public SoundPlayer {
 public:
  void Play(int waveResourceId, bool loop) override {
    Stop();
    // A missing resource leaves silence, because the sound that was playing is already stopped.
    if (!HasSound(waveResourceId)) return;
    QSoundEffect& effect = EffectFor(waveResourceId);
    effect.setLoopCount(loop ? QSoundEffect::Infinite : 1);
    effect.play();
    playing_ = &effect;
  }

  void Stop() override {
    if (playing_) playing_->stop();
    playing_ = nullptr;
  }

  // Effects must go while the application still exists.
  void Release() {
    playing_ = nullptr;
    effects_.clear();
  }

 private:
  QSoundEffect& EffectFor(int waveResourceId) {
    auto& slot = effects_[waveResourceId];
    if (!slot) {
      slot = std::make_unique<QSoundEffect>();
      slot->setSource(QUrl(QStringLiteral("qrc") + ResourcePath(waveResourceId)));
    }
    return *slot;
  }

  std::map<int, std::unique_ptr<QSoundEffect>> effects_;
  QSoundEffect* playing_ = nullptr;
};

QtSoundPlayer& RealPlayer() {
  static QtSoundPlayer player;
  // Registered once, on the first use of the player.
  static const bool releaseRegistered = [] {
    qAddPostRoutine([] { RealPlayer().Release(); });
    return true;
  }();
  (void)releaseRegistered;
  return player;
}

SoundPlayer*& CurrentPlayer() {
  static SoundPlayer* current = nullptr;
  return current;
}

SoundPlayer& Player() {
  SoundPlayer* current = CurrentPlayer();
  return current ? *current : RealPlayer();
}

}  // namespace

bool HasSound(int waveResourceId) { return QFile::exists(ResourcePath(waveResourceId)); }

void PlaySound(int waveResourceId, bool /*loop*/) {
  // The caller's flag is ignored: only the ring sound loops.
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

// Puts itself in and restores the previous player when destroyed, so recorders nest.
RecordingSounds::RecordingSounds() : previous_(CurrentPlayer()) { CurrentPlayer() = this; }

RecordingSounds::~RecordingSounds() { CurrentPlayer() = previous_; }

void RecordingSounds::Play(int waveResourceId, bool loop) { played.push_back({waveResourceId, loop}); }

void RecordingSounds::Stop() { ++stops; }

}  // namespace platform
