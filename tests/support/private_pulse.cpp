/*
 * Runs a private PulseAudio daemon from a temporary folder and drives it through the pactl, paplay
 * and parec command-line clients, each a child process aimed at the daemon's socket. Start()
 * writes the daemon's startup script, launches it and polls with pactl until it answers, then sets
 * PULSE_SERVER for this process; the other methods rely on a successful Start(). Played sounds are
 * written as 8 kHz mono WAV files into the same folder, recordings gather parec's raw output, and
 * PulseEnvironment keeps one instance for a whole test program.
 */
#include "tests/support/private_pulse.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <numbers>

#include "tests/support/ready_bound.h"

namespace {

constexpr int kStartWaitMs = kivola::test::kReadyMs;
constexpr int kToneRate = 8000;
// 0.3 s at 8 kHz: 2400 samples per syllable.
constexpr int kSyllable = kToneRate * 3 / 10;

// Wraps 16-bit mono samples at kToneRate in a 44-byte PCM WAV header; each sample is written low
// byte first, as the format requires.
QByteArray Wav(const std::vector<std::int16_t>& samples) {
  QByteArray data;
  data.reserve(static_cast<qsizetype>(samples.size()) * 2);
  for (const std::int16_t sample : samples) {
    data.append(static_cast<char>(sample & 0xff));
    data.append(static_cast<char>((sample >> 8) & 0xff));
  }
  QByteArray wav;
  const auto put32 = [&wav](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) wav.append(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  const auto put16 = [&wav](std::uint16_t v) {
    wav.append(static_cast<char>(v & 0xff));
    wav.append(static_cast<char>((v >> 8) & 0xff));
  };
  wav.append("RIFF");
  // The RIFF size counts everything after this field: the 36 header bytes that follow, plus the
  // data.
  put32(static_cast<std::uint32_t>(36 + data.size()));
  wav.append("WAVEfmt ");
  // A 16-byte fmt chunk: PCM (1), one channel, 8000 samples/s, 16000 bytes/s, 2-byte frames, 16
  // bits per sample.
  put32(16);
  put16(1);
  put16(1);
  put32(kToneRate);
  put32(kToneRate * 2);
  put16(2);
  put16(16);
  wav.append("data");
  put32(static_cast<std::uint32_t>(data.size()));
  wav.append(data);
  return wav;
}

QByteArray ToneWav(int hz, int seconds, bool syllables) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(kToneRate * seconds));
  for (std::size_t n = 0; n < samples.size(); ++n) {
    // Spoken in syllables, as a voice is: a steady tone is what a noise
    // suppressor learns to remove.
    const bool voiced = !syllables || (n % kSyllable) < kSyllable * 2 / 3;
    // Amplitude 12000 stays well inside int16. With syllables, n = 1700 lies at 1700 of its
    // 2400-sample period, past the 1600 voiced samples (0.2 s), so it is silent; the last 800
    // samples (0.1 s) of each period are silent.
    const double phase = 2 * std::numbers::pi * hz * static_cast<double>(n) / kToneRate;
    samples[n] = static_cast<std::int16_t>(voiced ? 12000 * std::sin(phase) : 0);
  }
  return Wav(samples);
}

}  // namespace

// Asks the daemon to end, kills it if it is still running after 5 s, then waits briefly so it is
// reaped.
PrivatePulse::~PrivatePulse() {
  if (daemon_) {
    daemon_->terminate();
    if (!daemon_->waitForFinished(5000)) daemon_->kill();
    daemon_->waitForFinished(2000);
  }
}

QString PrivatePulse::Server() const { return "unix:" + folder_.filePath("pulse.sock"); }

// Each client gets this process's environment with PULSE_SERVER aimed at the private socket, so it
// reaches the daemon even before Start() sets the variable for the process.
QProcessEnvironment PrivatePulse::ClientEnvironment() const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("PULSE_SERVER", Server());
  return environment;
}

bool PrivatePulse::Start() {
  if (!folder_.isValid()) {
    error_ = "no temporary folder";
    return false;
  }
  // The runtime folder is readable only by its owner, as an XDG runtime directory must be.
  const QString runtime = folder_.filePath("run");
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QFile script(folder_.filePath("server.pa"));
  // Startup script: an anonymous socket in the temporary folder, the two null sinks, and a
  // microphone source remapped from micfeed's monitor, so whatever is played into micfeed is what
  // the microphone hears.
  if (!script.open(QIODevice::WriteOnly)) return false;
  script.write(
      QStringLiteral("load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n"
                     "load-module module-null-sink sink_name=speaker sink_properties=device.description=Speaker\n"
                     "load-module module-null-sink sink_name=micfeed sink_properties=device.description=MicFeed\n"
                     "load-module module-remap-source source_name=microphone master=micfeed.monitor "
                     "source_properties=device.description=Microphone\n"
                     "set-default-sink speaker\n"
                     "set-default-source microphone\n")
          .arg(folder_.filePath("pulse.sock"))
          .toUtf8());
  script.close();

  daemon_ = std::make_unique<QProcess>();
  // The daemon's home, config and runtime folders all lie in the temporary folder. PULSE_SERVER is
  // removed so the daemon inherits none from this process.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", folder_.path());
  environment.insert("XDG_RUNTIME_DIR", runtime);
  environment.insert("XDG_CONFIG_HOME", folder_.filePath("config"));
  environment.remove("PULSE_SERVER");
  daemon_->setProcessEnvironment(environment);
  daemon_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  daemon_->setStandardOutputFile(QProcess::nullDevice());
  // -n skips the default script, so only server.pa, given with -F, is loaded. The daemon stays in
  // the foreground as a child this object can stop, and never exits when idle.
  daemon_->start("pulseaudio", {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
                                "--log-target=stderr", "--log-level=error", "-F", script.fileName()});
  if (!daemon_->waitForStarted(5000)) {
    error_ = "pulseaudio does not start: " + daemon_->errorString();
    return false;
  }
  // Polls `pactl info` until it succeeds. A daemon that has exited ends the wait early, with up
  // still false.
  bool up = false;
  (void)QTest::qWaitFor(
      [&] {
        if (daemon_->state() != QProcess::Running) return true;
        Run({"info"}, &up);
        return up;
      },
      kStartWaitMs);
  if (!up) {
    error_ = "pulseaudio did not come up";
    return false;
  }
  // Only now is this process's own audio aimed at the daemon, so any device opened after Start()
  // finds it.
  qputenv("PULSE_SERVER", Server().toUtf8());
  return true;
}

// Runs one pactl command against the daemon. ok is true only when pactl exits normally with code 0
// within 5 s; its output is returned either way.
QString PrivatePulse::Run(const QStringList& arguments, bool* ok) const {
  QProcess pactl;
  pactl.setProcessEnvironment(ClientEnvironment());
  pactl.start("pactl", arguments);
  const bool done = pactl.waitForFinished(5000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
  if (ok) *ok = done;
  return QString::fromUtf8(pactl.readAllStandardOutput());
}

namespace {

// Takes the first number that follows a colon and precedes a slash. In the sample line the colon
// after "Volume" is followed by letters, so the match is 65536 after "front-left:". Gives -1 when
// there is none.
int FirstVolume(const QString& text) {
  // "Volume: front-left: 65536 / 100% / 0.00 dB, ..."
  const QRegularExpressionMatch match = QRegularExpression(R"(:\s*(\d+)\s*/)").match(text);
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

}  // namespace

// Both readers give -1 when pactl fails, just as when no number is found.
int PrivatePulse::SinkVolume(const QString& sink) const {
  bool ok = false;
  const QString text = Run({"get-sink-volume", sink}, &ok);
  return ok ? FirstVolume(text) : -1;
}

int PrivatePulse::SourceVolume(const QString& source) const {
  bool ok = false;
  const QString text = Run({"get-source-volume", source}, &ok);
  return ok ? FirstVolume(text) : -1;
}

bool PrivatePulse::SetSinkVolume(int raw, const QString& sink) const {
  bool ok = false;
  Run({"set-sink-volume", sink, QString::number(raw)}, &ok);
  return ok;
}

bool PrivatePulse::SetSourceVolume(int raw, const QString& source) const {
  bool ok = false;
  Run({"set-source-volume", source, QString::number(raw)}, &ok);
  return ok;
}

// pactl prints the new module's index. That index finds the module's sink input and later unloads
// the module.
std::unique_ptr<PrivatePulse::Room> PrivatePulse::LoopSpeakerIntoMicrophone(int latencyMs, double gainDb) {
  bool ok = false;
  // A room's echo comes back after a fixed time. The loopback would retune
  // its delay and rate as it goes, more so on a busy machine, and the echo
  // canceller would chase an echo that moves.
  const QString module = Run({"load-module", "module-loopback", "source=speaker.monitor", "sink=micfeed",
                              "latency_msec=" + QString::number(latencyMs), "adjust_time=0", "source_dont_move=true",
                              "sink_dont_move=true"},
                             &ok)
                             .trimmed();
  if (!ok) return nullptr;
  // The Room exists before the volume is set, so each nullptr return below destroys it and unloads
  // the module again.
  auto room = std::make_unique<Room>(*this, module);
  // Finds the loopback's own stream among the sink inputs by its owner module and sets its volume
  // in dB; for example, gainDb -20 gives "-20.0dB".
  const QJsonArray inputs = QJsonDocument::fromJson(Run({"-f", "json", "list", "sink-inputs"}).toUtf8()).array();
  for (const QJsonValue& input : inputs) {
    if (input["owner_module"].toString() != module) continue;
    Run({"set-sink-input-volume", QString::number(input["index"].toInt()), QString::number(gainDb, 'f', 1) + "dB"},
        &ok);
    return ok ? std::move(room) : nullptr;
  }
  // No sink input belongs to the module: the room is dropped, which unloads the loopback.
  return nullptr;
}

// Unloads the loopback. The Room holds a reference to its PrivatePulse, so it must be destroyed
// first.
PrivatePulse::Room::~Room() { pulse_.Run({"unload-module", module_}); }

// The WAV file is written only when no file of that name exists, so a name reused for other sound
// plays the old file. The QFile closes at the end of its block, before paplay opens the path.
std::unique_ptr<QProcess> PrivatePulse::Play(const QString& sink, const QString& name, const QByteArray& wav) {
  const QString path = folder_.filePath(name);
  if (!QFile::exists(path)) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return nullptr;
    file.write(wav);
  }
  auto player = std::make_unique<QProcess>();
  player->setProcessEnvironment(ClientEnvironment());
  player->start("paplay", {"--device=" + sink, path});
  if (!player->waitForStarted(5000)) return nullptr;
  return player;
}

std::unique_ptr<QProcess> PrivatePulse::PlayIntoMicrophone(int hz, int seconds, Voice voice) {
  const bool syllables = voice == Voice::Syllables;
  // The name holds voice, frequency and length, e.g. "tone-1000-10.wav".
  return Play("micfeed", QStringLiteral("%1-%2-%3.wav").arg(syllables ? "tone" : "steady").arg(hz).arg(seconds),
              ToneWav(hz, seconds, syllables));
}

std::unique_ptr<QProcess> PrivatePulse::PlayIntoMicrophone(const std::vector<std::int16_t>& sound,
                                                           const QString& name) {
  return Play("micfeed", name + ".wav", Wav(sound));
}

std::unique_ptr<QProcess> PrivatePulse::PlayIntoSpeaker(int hz, int seconds) {
  return Play("speaker", QStringLiteral("steady-%1-%2.wav").arg(hz).arg(seconds), ToneWav(hz, seconds, false));
}

// parec streams raw little-endian 16-bit mono samples at rate to its standard output, which the
// Recording reads.
std::unique_ptr<PrivatePulse::Recording> PrivatePulse::Record(const QString& source, int rate) {
  auto recorder = std::make_unique<QProcess>();
  recorder->setProcessEnvironment(ClientEnvironment());
  recorder->start("parec", {"--device=" + source, "--format=s16le", "--rate=" + QString::number(rate), "--channels=1",
                            "--latency-msec=20", "--raw"});
  if (!recorder->waitForStarted(5000)) return nullptr;
  return std::make_unique<Recording>(std::move(recorder));
}

std::unique_ptr<PrivatePulse::Recording> PrivatePulse::RecordSpeaker(int rate) {
  return Record("speaker.monitor", rate);
}

std::unique_ptr<PrivatePulse::Recording> PrivatePulse::RecordMicrophone(int rate) { return Record("microphone", rate); }

// Kills parec and waits for it to finish.
PrivatePulse::Recording::~Recording() {
  if (!process_) return;
  process_->kill();
  process_->waitForFinished(2000);
}

// Waits up to waitMs for output, then takes all that is there.
void PrivatePulse::Recording::Collect(int waitMs) {
  process_->waitForReadyRead(waitMs);
  bytes_.append(process_->readAllStandardOutput());
}

// Drains the pipe, then decodes every sample from the start of the recording, low byte first. An
// odd last byte stays in bytes_ until its partner arrives.
std::vector<std::int16_t> PrivatePulse::Recording::Samples() {
  bytes_.append(process_->readAllStandardOutput());
  std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes_.size()) / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto low = static_cast<std::uint8_t>(bytes_[static_cast<qsizetype>(2 * i)]);
    const auto high = static_cast<std::uint8_t>(bytes_[static_cast<qsizetype>(2 * i + 1)]);
    samples[i] = static_cast<std::int16_t>(low | (high << 8));
  }
  return samples;
}

namespace {

// A function-local static that holds the program's one instance between SetUp and TearDown.
std::unique_ptr<PrivatePulse>& SharedPulse() {
  static std::unique_ptr<PrivatePulse> pulse;
  return pulse;
}

}  // namespace

void PulseEnvironment::SetUp() {
  SharedPulse() = std::make_unique<PrivatePulse>();
  // On failure the error is copied before the reset, so Pulse() returns nullptr and FAIL reports
  // why.
  if (!SharedPulse()->Start()) {
    const std::string error = SharedPulse()->LastError().toStdString();
    SharedPulse().reset();
    FAIL() << error;
  }
}

void PulseEnvironment::TearDown() { SharedPulse().reset(); }

PrivatePulse* PulseEnvironment::Pulse() { return SharedPulse().get(); }
