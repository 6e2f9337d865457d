// Closing the program as a user does, with the caption's close box on the
// main window, after a login against the fake service: how long until the
// window is off the screen, and until the process has ended. The anchor, in
// the same run: a bare Qt dialog beside an idle SIP engine, closed the same
// way (it has no account to un-register).
// Run by hand: build/bench/close_bench [runs]
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/program_process.h"
#include "tests/support/fake_service.h"

namespace {

using kivola::test::FakeService;
using namespace std::chrono_literals;

constexpr const char* kFixture = R"({"accounts":[
  {"username":"bench","password":"bench1","sip_user":"70001","sip_password":"pw-bench","balance":"12.5"}]})";

struct Close {
  double hiddenMs = 0;  // the close box to the window off the screen
  double endedMs = 0;   // the window off the screen to the process's end
};

// Starts one process, logs in when asked, and closes its window.
std::optional<Close> CloseOnce(const bench::ProgramOptions& options, bool logIn) {
  bench::ProgramProcess process;
  if (!process.Start(options) || !process.WaitFor("frame")) return std::nullopt;
  if (logIn) {
    process.Send("login bench bench1");
    process.Send("wait-main");
    if (!process.WaitFor("main", 30s)) return std::nullopt;
  }
  process.Send("close");
  const std::optional<long long> pressed = process.WaitForTime("pressed close");
  const std::optional<long long> hidden = process.WaitForTime("hidden", 30s);
  const std::optional<long long> ended = process.WaitForExit(30s);
  if (!pressed || !hidden || !ended) return std::nullopt;
  return Close{(*hidden - *pressed) / 1e6, (*ended - *hidden) / 1e6};
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  FakeService service;
  if (!service.Start(kFixture)) {
    std::fprintf(stderr, "the fake service did not start: %s\n", service.LastError().c_str());
    return 1;
  }
  const bench::ProgramHome home;
  const bench::ProgramHome::Environment common = home.Settings();

  std::vector<double> hidden, ended, anchorHidden, anchorEnded;
  for (int run = 0; run < runs; ++run) {
    QTemporaryDir folder;
    if (!bench::PrepareRunFolder(folder.path().toStdString(), service.HttpBase())) return 1;
    const std::optional<Close> program =
        CloseOnce({bench::ProgramPath(), {}, folder.path().toStdString(), common}, true);
    if (!program) {
      std::fprintf(stderr, "run %d: the program did not log in and close\n", run + 1);
      return 1;
    }
    hidden.push_back(program->hiddenMs);
    ended.push_back(program->endedMs);

    QTemporaryDir anchorFolder;
    const std::optional<Close> anchor =
        CloseOnce({KIVOLA_BARE_DIALOG, {"--engine"}, anchorFolder.path().toStdString(), common}, false);
    if (!anchor) {
      std::fprintf(stderr, "run %d: the bare dialog did not close\n", run + 1);
      return 1;
    }
    anchorHidden.push_back(anchor->hiddenMs);
    anchorEnded.push_back(anchor->endedMs);
  }
  std::printf("close box to the main window hidden: %.1f ms (bare dialog %.1f ms; target < 100 ms)\n",
              bench::Median(hidden), bench::Median(anchorHidden));
  std::printf(
      "window hidden to the process's end:  %.1f ms, un-register included "
      "(bare dialog with an idle engine %.1f ms)\n",
      bench::Median(ended), bench::Median(anchorEnded));
  std::printf("medians of %d runs; slowest end %.1f ms\n", runs, *std::max_element(ended.begin(), ended.end()));
  return 0;
}
