// The echo the far end gets back, on the program's real sound path. The real
// program, started as a user starts it (the probe presses its buttons), calls
// a far end of the fake service that talks broadband noise (200 to 3400 Hz,
// PCMA); a private PulseAudio is its sound card, whose speaker the microphone
// hears again through a loopback of L ms at -6 dB, as a room and a desktop's
// sound path give it back. What the program sends back is decoded as the far
// end hears it and set against the echo the microphone hears: the echo
// return loss in the second from 5 s of the call on, and in the second from
// 3 s after each of three 200 ms stalls of the whole program (SIGSTOP,
// SIGCONT) on, as a busy machine gives them. The anchor, in the same run and in
// turns: the same program with its echo canceller bypassed (in the sound path,
// taking nothing out). Also the far end's voice delay, from the far end's
// sending to the speaker's playing, at 6 s and after the stalls.
// Target: at least 25 dB of loss at every L from 20 to 300 ms.
// Run by hand: build/bench/echo_bench [L ms ...]
#include <QCoreApplication>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/program_process.h"
#include "tests/support/band_sound.h"
#include "tests/support/fake_service.h"
#include "tests/support/private_pulse.h"
#include "tests/support/process_stall.h"
#include "tests/support/tone_analysis.h"

namespace {

using kivola::test::FakeService;
using namespace std::chrono_literals;

constexpr int kRate = 8000;
constexpr std::size_t kSecond = kRate;
constexpr double kRoomGainDb = -6;
constexpr int kStalls = 3;
constexpr int kStallMs = 200;
// A number starting with 0 is called with PCMA.
constexpr const char* kNumber = "02100002000";
// The softphone page refuses a new call within 10 s of the last one.
constexpr auto kCallGate = 10500ms;
// The far end's voice is looked for up to this long after it was sent.
constexpr int kLongestVoiceDelayMs = 1000;

constexpr const char* kFixture = R"({"accounts":[
  {"username":"bench","password":"bench1","sip_user":"70001","sip_password":"pw-bench","balance":"12.5"},
  {"username":"anchor","password":"anchor1","sip_user":"70002","sip_password":"pw-anchor","balance":"12.5"}]})";

struct Figures {
  std::vector<double> lossDb;  // the call's start, then after each stall
  std::optional<double> voiceDelayMs;
  std::optional<double> voiceDelayAfterMs;
  double senderLateMs = 0;
};

double LoadAverage() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

// What the speaker plays, with when it came: each collection notes the time
// and the count, and the earliest time a sample could have been played at
// times the whole recording.
class TimedRecording {
 public:
  explicit TimedRecording(std::unique_ptr<PrivatePulse::Recording> recording) : recording_(std::move(recording)) {}
  bool Valid() const { return recording_ != nullptr; }
  void Collect(int waitMs) {
    recording_->Collect(waitMs);
    // Before its first samples the recorder tells nothing of when they play.
    if (recording_->Count() == 0) return;
    const long long now = bench::NowNs();
    const long long start = now - static_cast<long long>(recording_->Count()) * 1000000000LL / kRate;
    firstSampleNs_ = std::min(firstSampleNs_.value_or(start), start);
  }
  std::vector<std::int16_t> Samples() { return recording_->Samples(); }
  std::optional<long long> FirstSampleNs() const { return firstSampleNs_; }

 private:
  std::unique_ptr<PrivatePulse::Recording> recording_;
  std::optional<long long> firstSampleNs_;
};

// How long the far end's voice took to the speaker at `atNs`: the delay
// whose correlation of a second of what the speaker played with what the
// far end sent is highest; none when nothing correlates.
std::optional<double> VoiceDelayMs(const std::vector<std::int16_t>& speaker, long long speakerStartNs,
                                   const std::vector<std::int16_t>& sent, long long firstSentNs, long long atNs) {
  const auto played = static_cast<long long>((atNs - speakerStartNs) * kRate / 1000000000LL);
  const auto due = static_cast<long long>((atNs - firstSentNs) * kRate / 1000000000LL);
  const long long longest = kLongestVoiceDelayMs * kRate / 1000;
  if (played < 0 || played + static_cast<long long>(kSecond) > static_cast<long long>(speaker.size()) ||
      due - longest < 0 || due + static_cast<long long>(kSecond) > static_cast<long long>(sent.size())) {
    return std::nullopt;
  }
  double best = 0;
  long long bestDelay = -1;
  for (long long delay = 0; delay <= longest; ++delay) {
    double sum = 0;
    double speakerEnergy = 0;
    double sentEnergy = 0;
    for (long long n = 0; n < static_cast<long long>(kSecond); ++n) {
      const double a = speaker[static_cast<std::size_t>(played + n)];
      const double b = sent[static_cast<std::size_t>(due - delay + n)];
      sum += a * b;
      speakerEnergy += a * a;
      sentEnergy += b * b;
    }
    const double correlation = sum / std::sqrt(std::max(1.0, speakerEnergy * sentEnergy));
    if (correlation > best) {
      best = correlation;
      bestDelay = delay;
    }
  }
  if (best < 0.3) return std::nullopt;
  return static_cast<double>(bestDelay) * 1000.0 / kRate;
}

class EchoBench {
 public:
  EchoBench(PrivatePulse& pulse, FakeService& service) : pulse_(pulse), service_(service) {}

  std::optional<Figures> Measure(bench::ProgramProcess& program, long long& lastCallNs, int roomMs) {
    const auto wait =
        std::chrono::nanoseconds(lastCallNs + std::chrono::nanoseconds(kCallGate).count() - bench::NowNs());
    if (wait.count() > 0) std::this_thread::sleep_for(wait);
    const std::unique_ptr<PrivatePulse::Room> room = pulse_.LoopSpeakerIntoMicrophone(roomMs, kRoomGainDb);
    microphone_ = pulse_.RecordMicrophone(kRate);
    speaker_.emplace(pulse_.RecordSpeaker(kRate));
    if (!room || !microphone_ || !speaker_->Valid()) return Fail("the sound server's room or recorders");

    int before = 0;
    for (const auto& call : service_.Calls()) before = std::max(before, call.id);
    program.Send(std::string("call ") + kNumber);
    const std::optional<long long> pressed = program.WaitForTime("pressed call");
    if (!pressed) return Fail("the call button was not pressed");
    lastCallNs = *pressed;
    std::optional<kivola::test::CallRecord> call;
    if (!Pump([&] {
          for (const auto& c : service_.Calls()) {
            if (c.id > before && c.state == "confirmed") call = c;
          }
          return call.has_value();
        })) {
      return Fail("the call was not answered");
    }
    const int farEnd = call->id;

    Figures figures;
    // The second from 5 s of the call on, and from 3 s after each stall on.
    std::vector<std::size_t> ends = {6 * kSecond};
    if (!HeardAtLeast(farEnd, ends.back())) return Fail("the program sent too little");
    const long long startNs = bench::NowNs();
    for (int stall = 0; stall < kStalls; ++stall) {
      const std::size_t mark = service_.Heard(farEnd).size();
      if (!StallProcess(program.Pid(), kStallMs)) return Fail("the program could not be stalled");
      ends.push_back(mark + 4 * kSecond);
      if (!HeardAtLeast(farEnd, ends.back())) return Fail("the program sent too little after a stall");
    }
    const long long afterNs = bench::NowNs();
    (void)Pump([&] { return bench::NowNs() > afterNs + 1500000000LL; });

    program.Send("hangup");
    program.WaitFor("pressed hangup");
    std::optional<kivola::test::CallRecord> ended;
    if (!Pump([&] {
          for (const auto& c : service_.Calls()) {
            if (c.id == farEnd && c.state == "ended") ended = c;
          }
          return ended.has_value();
        })) {
      return Fail("the call did not end");
    }
    figures.senderLateMs = ended->raw.value("rtp_sent_late_max_ms").toDouble();

    const double echo = MedianLevel(microphone_->Samples(), kSecond / 2);
    const std::vector<std::int16_t> heard = service_.Heard(farEnd);
    for (const std::size_t end : ends) {
      figures.lossDb.push_back(-Decibels(RmsLevel(Stretch(heard, end - kSecond, kSecond)), echo));
    }
    const std::vector<std::int16_t> sent = service_.Sent(farEnd);
    const auto firstSentNs = static_cast<long long>(ended->raw.value("rtp_first_sent_monotonic").toDouble() * 1e9);
    const std::vector<std::int16_t> played = speaker_->Samples();
    if (const std::optional<long long> speakerStart = speaker_->FirstSampleNs()) {
      figures.voiceDelayMs = VoiceDelayMs(played, *speakerStart, sent, firstSentNs, startNs);
      figures.voiceDelayAfterMs = VoiceDelayMs(played, *speakerStart, sent, firstSentNs, afterNs);
    }
    microphone_.reset();
    speaker_.reset();
    return figures;
  }

 private:
  // Waits until `done` (asked every 100 ms) while taking in what the
  // recorders give, so that the sound server never drops any.
  bool Pump(const std::function<bool()>& done) {
    const long long bound = bench::NowNs() + 60 * 1000000000LL;
    while (!done()) {
      if (bench::NowNs() > bound) return false;
      speaker_->Collect(50);
      microphone_->Collect(50);
    }
    return true;
  }

  bool HeardAtLeast(int farEnd, std::size_t samples) {
    const int packets = static_cast<int>((samples + 159) / 160);
    return Pump([&] {
      for (const auto& c : service_.Calls()) {
        if (c.id == farEnd) return c.raw.value("rtp_received").toInt() >= packets;
      }
      return false;
    });
  }

  static std::nullopt_t Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    return std::nullopt;
  }

  PrivatePulse& pulse_;
  FakeService& service_;
  std::unique_ptr<PrivatePulse::Recording> microphone_;
  std::optional<TimedRecording> speaker_;
};

std::string Losses(const Figures& figures) {
  std::string text;
  for (const double loss : figures.lossDb) {
    char number[16];
    std::snprintf(number, sizeof number, "%6.1f", loss);
    text += number;
  }
  return text;
}

std::string Milliseconds(const std::optional<double>& ms) {
  if (!ms) return "  none";
  char number[16];
  std::snprintf(number, sizeof number, "%6.1f", *ms);
  return number;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  std::vector<int> rooms;
  for (int i = 1; i < argc; ++i) rooms.push_back(std::max(1, std::atoi(argv[i])));
  if (rooms.empty()) rooms = {20, 60, 120, 200, 300};

  PrivatePulse pulse;
  if (!pulse.Start()) {
    std::fprintf(stderr, "the private sound server did not start: %s\n", qPrintable(pulse.LastError()));
    return 1;
  }
  FakeService service;
  if (!service.Start(kFixture)) {
    std::fprintf(stderr, "the fake service did not start: %s\n", service.LastError().c_str());
    return 1;
  }
  service.ScriptNumber(kNumber, "answer", 0, "noise");

  struct Subject {
    const char* name;
    const char* login;
    const char* password;
    bool bypassed;
    bench::ProgramHome home;
    QTemporaryDir folder;
    bench::ProgramProcess program;
    long long lastCallNs = 0;
  };
  Subject built{.name = "as built", .login = "bench", .password = "bench1", .bypassed = false};
  Subject anchor{.name = "anchor: canceller bypassed", .login = "anchor", .password = "anchor1", .bypassed = true};
  for (Subject* subject : {&built, &anchor}) {
    bench::ProgramHome::Environment environment = subject->home.Settings();
    environment.emplace_back("PULSE_SERVER", pulse.Server().toStdString());
    if (subject->bypassed) environment.emplace_back("KIVOLA_ECHO_BYPASS", "1");
    if (!bench::StartLoggedIn(subject->program, subject->folder.path().toStdString(), service.HttpBase(),
                              subject->login, subject->password, environment)) {
      std::fprintf(stderr, "%s did not start and log in\n", subject->name);
      return 1;
    }
  }

  // Full volumes once both have set the saved ones: a room at -6 dB and
  // no more, so the echo stands well above what the codec can tell.
  pulse.SetSinkVolume(65536);
  pulse.SetSourceVolume(65536);
  EchoBench bench(pulse, service);
  std::printf(
      "echo return loss on the wire, dB (the second from 5 s of the call on, then from 3 s after each of %d "
      "%d ms stalls); the far end's voice to the speaker, ms (at 6 s, after the stalls); %u cores\n",
      kStalls, kStallMs, std::thread::hardware_concurrency());
  for (const int room : rooms) {
    for (Subject* subject : {&built, &anchor}) {
      const double load = LoadAverage();
      const std::optional<Figures> figures = bench.Measure(subject->program, subject->lastCallNs, room);
      if (!figures) return 1;
      std::printf("  L = %3d ms, %-27s loss %s   voice %s %s   (load %.1f to %.1f; far end up to %.0f ms late)\n", room,
                  subject->name, Losses(*figures).c_str(), Milliseconds(figures->voiceDelayMs).c_str(),
                  Milliseconds(figures->voiceDelayAfterMs).c_str(), load, LoadAverage(), figures->senderLateMs);
      std::fflush(stdout);
    }
  }
  std::printf("target: at least 25 dB at every L, at the start and after each stall\n");
  return 0;
}
