// The far end's voice as the user hears it and as the recording keeps it.
// The real program, started as a user starts it (the probe presses its
// buttons), calls a far end of the fake service that streams a steady
// 1000 Hz tone (PCMA, 20 ms packets, no loss); a private PulseAudio is its
// sound card. The tone is checked in what the speaker plays (the speaker
// sink's monitor) and in the call's recording: 10 ms frames where its phase
// jumps (a sample dropped or repeated, a gap filled in) and its mean pitch.
// The anchor, in the same run and under the same load: the same tone played
// straight to the speaker by the sound server's own player, measured the
// same way, which shows what the measuring path itself adds (nothing, when
// it is sound).
// Each is measured on a quiet machine and with a CPU load beside it (busy
// processes, three per core by default, as a machine busy with other work).
// Target: no jump in a 60 s call.
// Run by hand: build/bench/audio_bench [call seconds] [busy processes]
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/program_process.h"
#include "tests/support/cpu_load.h"
#include "tests/support/fake_service.h"
#include "tests/support/private_pulse.h"
#include "tests/support/tone_analysis.h"
#include "tests/support/wav_reader.h"

namespace {

using kivola::test::FakeService;
using namespace std::chrono_literals;

constexpr int kToneHz = 1000;
constexpr int kMonitorRate = 16000;
// A number starting with 0 is called with PCMA.
constexpr const char* kNumber = "02100001000";
constexpr const char* kPhoneSkin = "dialog_mainbank";
constexpr int kRecordBox = 1130;
constexpr int kAnswerAfterMs = 2000;
// The softphone page refuses a new call within 10 s of the last one.
constexpr auto kCallGate = 10500ms;

constexpr const char* kFixture = R"({"accounts":[
  {"username":"bench","password":"bench1","sip_user":"70001","sip_password":"pw-bench","balance":"12.5"}]})";

struct Figures {
  double senderLateMs = 0;  // the far end's own lateness, to tell it from the program's
  int senderLate = 0;
  ToneContinuity speaker;
  ToneContinuity recording;
  int recordingRate = 0;
  ToneContinuity anchor;
};

void Print(const char* what, const ToneContinuity& tone) {
  std::printf("  %-34s %4d jumps (%d frames without the tone) in %5.1f s, pitch %7.2f Hz, amplitude %.3f\n", what,
              tone.jumps, tone.dropouts, tone.Seconds(), tone.pitchHz, tone.amplitude);
}

// Collects what the speaker plays for `time`, taking it in often enough that
// the sound server never has to drop any.
void Listen(PrivatePulse::Recording& speaker, std::chrono::milliseconds time) {
  const long long end = bench::NowNs() + time.count() * 1000000LL;
  while (bench::NowNs() < end) speaker.Collect(200);
}

// The speaker's monitor, once it gives sound: the recorder takes a second or
// two to start, and what the speaker played before then is never heard.
std::unique_ptr<PrivatePulse::Recording> RecordSpeaker(PrivatePulse& pulse) {
  std::unique_ptr<PrivatePulse::Recording> speaker = pulse.RecordSpeaker(kMonitorRate);
  const long long bound = bench::NowNs() + 20 * 1000000000LL;
  while (speaker && speaker->Samples().empty()) {
    if (bench::NowNs() > bound) return nullptr;
    speaker->Collect(200);
  }
  return speaker;
}

// The machine's load average over the last minute.
double LoadAverage() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

std::optional<QString> NewestRecording(const QString& folder) {
  const QFileInfoList files = QDir(folder).entryInfoList({"*.wav"}, QDir::Files, QDir::Time);
  if (files.isEmpty()) return std::nullopt;
  return files.first().absoluteFilePath();
}

class AudioBench {
 public:
  AudioBench(PrivatePulse& pulse, FakeService& service, bench::ProgramProcess& program, QString recordFolder)
      : pulse_(pulse), service_(service), program_(program), recordFolder_(std::move(recordFolder)) {}

  std::optional<Figures> Measure(std::chrono::seconds seconds) {
    Figures figures;
    if (!Call(seconds, &figures)) return std::nullopt;
    // The anchor in between calls also lets the softphone page's call gate pass.
    const std::unique_ptr<PrivatePulse::Recording> monitor = RecordSpeaker(pulse_);
    const std::unique_ptr<QProcess> player = pulse_.PlayIntoSpeaker(kToneHz, static_cast<int>(seconds.count()));
    if (!monitor || !player) return std::nullopt;
    Listen(*monitor, seconds + 1s);
    figures.anchor = MeasureToneContinuity(monitor->Samples(), kMonitorRate, kToneHz);
    return figures;
  }

 private:
  bool Call(std::chrono::seconds seconds, Figures* figures) {
    const auto wait =
        std::chrono::nanoseconds(lastCallNs_ + std::chrono::nanoseconds(kCallGate).count() - bench::NowNs());
    if (wait.count() > 0) std::this_thread::sleep_for(wait);
    const std::unique_ptr<PrivatePulse::Recording> speaker = RecordSpeaker(pulse_);
    if (!speaker) return Fail("the speaker's monitor cannot be recorded");
    int before = 0;
    for (const auto& call : service_.Calls()) before = std::max(before, call.id);
    program_.Send(std::string("call ") + kNumber);
    const std::optional<long long> pressed = program_.WaitForTime("pressed call");
    if (!pressed) return Fail("the call button was not pressed");
    lastCallNs_ = *pressed;
    if (!service_.WaitForCall([&](const auto& c) { return c.id > before && c.state == "confirmed"; }, 20s)) {
      return Fail("the call was not answered");
    }
    Listen(*speaker, seconds);
    program_.Send("hangup");
    program_.WaitFor("pressed hangup");
    const auto ended = service_.WaitForCall([&](const auto& c) { return c.id > before && c.state == "ended"; }, 20s);
    if (!ended) return Fail("the call did not end");
    figures->senderLateMs = ended->raw.value("rtp_sent_late_max_ms").toDouble();
    figures->senderLate = ended->raw.value("rtp_sent_late").toInt();
    Listen(*speaker, 500ms);
    figures->speaker = MeasureToneContinuity(speaker->Samples(), kMonitorRate, kToneHz);

    const std::optional<QString> file = NewestRecording(recordFolder_);
    if (!file) return Fail("the call left no recording");
    const WavContent wav = ReadWavFile(*file);
    if (!wav.valid || wav.channels != 1) return Fail("the recording is no mono WAV");
    figures->recording = MeasureToneContinuity(wav.samples, wav.rate, kToneHz);
    figures->recordingRate = wav.rate;
    QFile::remove(*file);
    return true;
  }

  static bool Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    return false;
  }

  PrivatePulse& pulse_;
  FakeService& service_;
  bench::ProgramProcess& program_;
  QString recordFolder_;
  long long lastCallNs_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const std::chrono::seconds seconds(argc > 1 ? std::max(5, std::atoi(argv[1])) : 60);
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  const int busy = argc > 2 ? std::max(0, std::atoi(argv[2])) : 3 * cores;

  PrivatePulse pulse;
  if (!pulse.Start()) {
    std::fprintf(stderr, "the private sound server did not start: %s\n", qPrintable(pulse.LastError()));
    return 1;
  }
  pulse.SetSinkVolume(65536);
  FakeService service;
  if (!service.Start(kFixture)) {
    std::fprintf(stderr, "the fake service did not start: %s\n", service.LastError().c_str());
    return 1;
  }
  // The far end answers once the program's own dial sound is over, which
  // the speaker plays too.
  service.ScriptNumber(kNumber, "answer_after", kAnswerAfterMs, "tone", kToneHz);

  QTemporaryDir home;
  QTemporaryDir runtime;
  QTemporaryDir folder;
  if (!bench::PrepareRunFolder(folder.path().toStdString(), service.HttpBase())) return 1;
  bench::ProgramProcess program;
  const std::vector<std::pair<std::string, std::string>> environment = {
      {"HOME", home.path().toStdString()},
      {"XDG_RUNTIME_DIR", runtime.path().toStdString()},
      {"QT_QPA_PLATFORM", "offscreen"},
      {"KIVOLA_SIP_BIND", "127.0.0.1"},
      {"PULSE_SERVER", pulse.Server().toStdString()},
  };
  if (!program.Start({bench::ProgramPath(), {}, folder.path().toStdString(), environment}) ||
      !program.WaitFor("frame")) {
    std::fprintf(stderr, "the program did not start\n");
    return 1;
  }
  program.Send("login bench bench1");
  program.Send("wait-main");
  if (!program.WaitFor("main", 30s)) {
    std::fprintf(stderr, "the program did not log in\n");
    return 1;
  }
  program.Send(std::string("check ") + kPhoneSkin + " " + std::to_string(kRecordBox));
  if (!program.WaitFor("checked")) {
    std::fprintf(stderr, "the record box was not ticked\n");
    return 1;
  }

  AudioBench bench(pulse, service, program, folder.filePath("Record"));
  std::printf("a far end streams a steady %d Hz tone for %lld s (PCMA, 20 ms packets, no loss)\n", kToneHz,
              static_cast<long long>(seconds.count()));
  for (const int load : {0, busy}) {
    std::optional<Figures> figures;
    // Other work on the machine counts too: its load is printed beside ours.
    const double before = LoadAverage();
    {
      const CpuLoad beside(load);
      figures = bench.Measure(seconds);
    }
    if (!figures) return 1;
    const std::string beside =
        load == 0 ? std::string("no load of its own") : "beside " + std::to_string(load) + " busy processes of its own";
    std::printf("%s (%d cores, load average %.1f before, %.1f after):\n", beside.c_str(), cores, before, LoadAverage());
    Print("the speaker plays", figures->speaker);
    Print(("the recording (" + std::to_string(figures->recordingRate) + " Hz) keeps").c_str(), figures->recording);
    Print("anchor, the server's own player", figures->anchor);
    std::printf("  the far end sent %d packets more than 50 ms late, the latest %.0f ms late\n", figures->senderLate,
                figures->senderLateMs);
  }
  std::printf("target: 0 jumps in a 60 s call\n");
  return 0;
}
