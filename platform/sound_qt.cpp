// The sound player on Qt Multimedia: a module of the program
// (kivola_sound_qt.so), loaded after the first frame, because Qt Multimedia
// pulls in the sound server's client and a dozen codec libraries.
#include <QSoundEffect>
#include <QString>
#include <QUrl>

#include <map>
#include <memory>

#include "platform/sound.h"

namespace {

// One effect per sound, loaded on first use. With no sound device an effect
// never reports a short sound finished, so nothing here waits for one.
class QtSoundPlayer : public platform::SoundPlayer {
 public:
  void Play(int waveResourceId, bool loop) override {
    Stop();
    if (!platform::HasSound(waveResourceId)) return;
    QSoundEffect& effect = EffectFor(waveResourceId);
    effect.setLoopCount(loop ? QSoundEffect::Infinite : 1);
    effect.play();
    playing_ = &effect;
  }

  void Stop() override {
    if (playing_) playing_->stop();
    playing_ = nullptr;
  }

 private:
  QSoundEffect& EffectFor(int waveResourceId) {
    auto& slot = effects_[waveResourceId];
    if (!slot) {
      slot = std::make_unique<QSoundEffect>();
      slot->setSource(QUrl(QStringLiteral("qrc") + platform::SoundResourcePath(waveResourceId)));
    }
    return *slot;
  }

  std::map<int, std::unique_ptr<QSoundEffect>> effects_;
  QSoundEffect* playing_ = nullptr;
};

}  // namespace

// The caller owns the player and deletes it while the application exists.
extern "C" __attribute__((visibility("default"))) platform::SoundPlayer* kivola_create_sound_player() {
  return new QtSoundPlayer();
}
