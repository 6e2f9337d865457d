// Start to first frame: the real program, started as a user starts it (its
// own process in a prepared working folder), against a bare Qt 6 dialog, in
// interleaved runs under Xvfb with a window manager and offscreen; prints the
// medians, their ratio (target: at most 1.3), the CPU time each had used by
// then (which a loaded machine stretches less than the clock) and how many
// shared libraries each had loaded by its first frame. Each platform is
// measured twice: with both started on one core of their own (the X server
// stays free), where a run's figure is steady, and free to move between
// cores, where now and then a run of either takes 10-20 ms more as its
// threads are spread over cores waking up.
// Run by hand: build/bench/start_bench [runs per platform]
#include <sched.h>

#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/program_process.h"

namespace {

struct Sample {
  double ms = 0;
  int libraries = 0;
  double cpuMs = 0;
};

std::optional<Sample> FirstFrame(const std::string& binary, const std::string& folder,
                                 const std::vector<std::pair<std::string, std::string>>& environment) {
  bench::ProgramProcess process;
  if (!process.Start({binary, {}, folder, environment})) return std::nullopt;
  const std::optional<std::string> frame = process.WaitFor("frame");
  if (!frame) return std::nullopt;
  Sample sample;
  sample.ms = (std::atoll(frame->c_str()) - process.StartedNs()) / 1e6;
  const std::string rest = frame->substr(frame->find(' ') + 1);
  sample.libraries = std::atoi(rest.c_str());
  sample.cpuMs = std::atof(rest.substr(rest.find(' ') + 1).c_str());
  return sample;
}

bool Measure(const char* platform, const std::vector<std::pair<std::string, std::string>>& environment,
             const std::string& folder, int runs) {
  std::vector<double> program;
  std::vector<double> bare;
  std::vector<double> programCpu;
  std::vector<double> bareCpu;
  int programLibraries = 0;
  int bareLibraries = 0;
  // One run of each first, to warm the caches both read from.
  for (int run = -1; run < runs; ++run) {
    // Alternate which goes first, so neither always finds the other's traces.
    for (int turn = 0; turn < 2; ++turn) {
      const bool programTurn = (turn == 0) == (run % 2 == 0);
      const auto sample = programTurn ? FirstFrame(bench::ProgramPath(), folder, environment)
                                      : FirstFrame(KIVOLA_BARE_DIALOG, folder, environment);
      if (!sample) {
        std::fprintf(stderr, "%s: %s showed no frame\n", platform, programTurn ? "the program" : "the bare dialog");
        return false;
      }
      if (run < 0) continue;
      (programTurn ? program : bare).push_back(sample->ms);
      (programTurn ? programCpu : bareCpu).push_back(sample->cpuMs);
      (programTurn ? programLibraries : bareLibraries) = sample->libraries;
    }
  }
  const double programMs = bench::Median(program);
  const double bareMs = bench::Median(bare);
  std::printf("%-10s start to first frame: program %6.1f ms, bare Qt 6 dialog %6.1f ms: %.2fx (target <= 1.3x)\n",
              platform, programMs, bareMs, programMs / bareMs);
  std::printf("%-10s CPU time by the first frame: program %6.1f ms, bare Qt 6 dialog %6.1f ms: %.2fx\n", platform,
              bench::Median(programCpu), bench::Median(bareCpu), bench::Median(programCpu) / bench::Median(bareCpu));
  std::printf("%-10s libraries loaded by the first frame: program %d, bare dialog %d (medians of %d runs each)\n",
              platform, programLibraries, bareLibraries, runs);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  QTemporaryDir home;
  QTemporaryDir runtime;
  QTemporaryDir folder;
  if (!bench::PrepareRunFolder(folder.path().toStdString(), "")) return 1;
  const std::vector<std::pair<std::string, std::string>> common = {
      {"HOME", home.path().toStdString()},
      {"XDG_RUNTIME_DIR", runtime.path().toStdString()},
  };

  bench::XServer x;
  if (!x.Start()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  auto xcb = common;
  xcb.emplace_back("QT_QPA_PLATFORM", "xcb");
  xcb.emplace_back("DISPLAY", x.Display());
  auto offscreen = common;
  offscreen.emplace_back("QT_QPA_PLATFORM", "offscreen");
  std::printf("Xvfb %s a window manager\n", x.WindowManaged() ? "with" : "without");
  // The started processes inherit this process's cores; the X server and
  // its window manager, started before, keep them all.
  cpu_set_t all;
  if (sched_getaffinity(0, sizeof all, &all) != 0) return 1;
  int last = -1;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) last = cpu;
  }
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(last, &one);
  for (const bool pinned : {true, false}) {
    if (sched_setaffinity(0, sizeof(pinned ? one : all), pinned ? &one : &all) != 0) return 1;
    if (pinned) {
      std::printf("on core %d alone:\n", last);
    } else {
      std::printf("free to move between %d cores:\n", CPU_COUNT(&all));
    }
    const bool ok = Measure("Xvfb", xcb, folder.path().toStdString(), runs) &&
                    Measure("offscreen", offscreen, folder.path().toStdString(), runs);
    if (!ok) return 1;
  }
  return 0;
}
