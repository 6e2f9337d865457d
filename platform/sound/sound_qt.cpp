// The sound player on Qt Multimedia: a module of the program
// (kivola_sound_qt.so), loaded after the first frame, because Qt Multimedia
// pulls in the sound server's client and a dozen codec libraries.
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <cstdio>
#include <map>
#include <memory>

#include "platform/sound/sound_module.h"

namespace {

QtMessageHandler g_previousHandler = nullptr;

// Qt's sound backend says that it found no sound server; the player says
// once itself what that means to the user.
void DropSoundServerNotice(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.startsWith(QLatin1String("PulseAudioService:"))) return;
  if (g_previousHandler) g_previousHandler(type, context, text);
}

// One effect per sound, loaded on first use. With no sound device an effect
// never reports a short sound finished, so nothing here waits for one.
class QtSoundPlayer : public platform::SoundPlayer {
 public:
  QtSoundPlayer() {
    // The backend connects to the sound server on its first use.
    g_previousHandler = qInstallMessageHandler(DropSoundServerNotice);
    OutputPresent();
    qInstallMessageHandler(g_previousHandler);
  }

  void Play(int waveResourceId, bool loop) override {
    Stop();
    if (!platform::HasSound(waveResourceId)) return;
    // Without a device an effect only complains, at every sound.
    if (!OutputPresent()) return;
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

  bool OutputPresent() {
    const bool present = !QMediaDevices::audioOutputs().isEmpty();
    if (!present && !toldNoDevice_) {
      std::fputs("KIVOLA: 没有可用的声音输出设备, 程序的提示音不会播放。\n", stderr);
    }
    toldNoDevice_ = !present;
    return present;
  }

  std::map<int, std::unique_ptr<QSoundEffect>> effects_;
  QSoundEffect* playing_ = nullptr;
  bool toldNoDevice_ = false;
};

}  // namespace

platform::SoundPlayer* kivola_create_sound_player(int interfaceVersion) {
  // A module left from another build of the program would not match.
  if (interfaceVersion != platform::kSoundInterfaceVersion) return nullptr;
  return new QtSoundPlayer();
}
