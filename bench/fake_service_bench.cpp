// The fake service's start, as the tests start it (the test helper, until it
// listens), against its anchor from the same run: the bare interpreter the
// helper starts it with, running nothing. Also the start through "python3"
// on the PATH, which may be a version manager's shim. Medians, wall clock
// and CPU (the children's user + system time); run by hand:
//   build/bench/fake_service_bench [runs]
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/program_process.h"
#include "tests/support/fake_service.h"

extern char** environ;

namespace {

struct Sample {
  double wallMs = 0;
  double cpuMs = 0;
};

double ChildrenCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double MsSince(std::chrono::steady_clock::time_point began) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
}

// The fake service's start until it listens, and the CPU it had used by then.
Sample StartService() {
  kivola::test::FakeService fake;
  const auto began = std::chrono::steady_clock::now();
  if (!fake.Start()) {
    std::fprintf(stderr, "the fake service did not start: %s\n", fake.LastError().c_str());
    std::exit(1);
  }
  return {MsSince(began), bench::CpuSeconds(fake.Pid()) * 1e3};
}

// Runs `program -c pass` to its end (found on the PATH unless a path).
Sample RunBare(const char* program) {
  std::vector<std::string> args = {program, "-c", "pass"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const double cpuBefore = ChildrenCpuMs();
  const auto began = std::chrono::steady_clock::now();
  pid_t pid = -1;
  int status = 0;
  if (posix_spawnp(&pid, program, nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) != pid ||
      !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s -c pass failed\n", program);
    std::exit(1);
  }
  return {MsSince(began), ChildrenCpuMs() - cpuBefore};
}

void Print(const char* what, const std::vector<Sample>& samples) {
  std::vector<double> wall;
  std::vector<double> cpu;
  for (const Sample& sample : samples) {
    wall.push_back(sample.wallMs);
    cpu.push_back(sample.cpuMs);
  }
  std::printf("%-60s %7.1f ms wall, %7.1f ms CPU\n", what, bench::Median(wall), bench::Median(cpu));
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  std::vector<Sample> service;
  std::vector<Sample> bare;
  std::vector<Sample> onPath;
  for (int run = 0; run < runs; ++run) {
    service.push_back(StartService());
    bare.push_back(RunBare(KIVOLA_PYTHON));
    onPath.push_back(RunBare("python3"));
  }
  std::printf("medians of %d runs\n", runs);
  Print("fake service, start to listening:", service);
  Print(("anchor, " + std::string(KIVOLA_PYTHON) + " -c pass:").c_str(), bare);
  Print("python3 on the PATH, -c pass:", onPath);
  return 0;
}
