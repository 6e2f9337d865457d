// A program started as a user starts it: its own process, working folder and
// environment, with the probe (program_probe.cpp) preloaded to report its
// first frame and press its buttons. Also what the benchmarks read from
// outside: its resident memory and its CPU time.
#pragma once

#include <sys/types.h>

#include <QTemporaryDir>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// The monotonic clock the probe and the fake service read too, in ns.
long long NowNs();

// A process's resident memory (VmRSS) in KB; -1 when it cannot be read.
long ResidentKb(pid_t pid);
// A process's CPU time so far (user + system), in seconds.
double CpuSeconds(pid_t pid);

// The program measured: the one built beside the benchmarks, or another
// build named by KIVOLA_BENCH_PROGRAM (to measure an older one the same way).
std::string ProgramPath();

struct ProgramOptions {
  std::string binary;
  std::vector<std::string> arguments;
  std::string folder;                                            // working folder
  std::vector<std::pair<std::string, std::string>> environment;  // on top of ours
  // False for an anchor that is no Qt program: it reports nothing, and
  // Send() writes to its standard input.
  bool probe = true;
  bool quiet = false;  // its standard output and error to /dev/null
};

class ProgramProcess {
 public:
  ProgramProcess() = default;
  ~ProgramProcess();
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  // Starts the program; StartedNs() is taken right before it is spawned.
  bool Start(const ProgramOptions& options);
  long long StartedNs() const { return startedNs_; }

  // The next report line that begins with `prefix` (the prefix cut off),
  // waiting at most `bound`; reports before it that do not match are dropped.
  std::optional<std::string> WaitFor(const std::string& prefix,
                                     std::chrono::milliseconds bound = std::chrono::seconds(20));
  // The time of a "<prefix> <ns>" report.
  std::optional<long long> WaitForTime(const std::string& prefix,
                                       std::chrono::milliseconds bound = std::chrono::seconds(20));
  void Send(const std::string& command);

  pid_t Pid() const { return pid_; }
  // When the process ended (the monotonic clock, ns), waiting at most
  // `bound`; none when it still runs.
  std::optional<long long> WaitForExit(std::chrono::milliseconds bound);

  long ResidentKb() const;    // VmRSS
  double CpuSeconds() const;  // user + system
  void Stop();

 private:
  pid_t pid_ = -1;
  int reports_ = -1;
  int commands_ = -1;
  long long startedNs_ = 0;
  std::string buffer_;
};

// A working folder as the run command prepares it: the skin and service.ini
// naming `serviceBase` ("http://127.0.0.1:N"), or none when empty.
bool PrepareRunFolder(const std::string& folder, const std::string& serviceBase);

// Starts the program in `folder`, prepared for the service at `serviceBase`,
// logs in through the login window's own controls and waits until the main
// window is shown; false when a step fails.
bool StartLoggedIn(ProgramProcess& process, const std::string& folder, const std::string& serviceBase,
                   const std::string& login, const std::string& password,
                   const std::vector<std::pair<std::string, std::string>>& environment);

// The folders and settings the measured programs run with: a home and a
// runtime folder of their own, offscreen, the SIP engine on loopback.
class ProgramHome {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;
  Environment Settings() const;

 private:
  QTemporaryDir home_;
  QTemporaryDir runtime_;
};

// An X server of our own (Xvfb on a free display) with a window manager
// (openbox) when one is installed, as a desktop has; empty when it failed.
class XServer {
 public:
  XServer() = default;
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  bool Start();
  std::string Display() const { return display_; }
  bool WindowManaged() const { return windowManager_ > 0; }

 private:
  pid_t pid_ = -1;
  pid_t windowManager_ = -1;
  std::string display_;
};

double Median(std::vector<double> values);

}  // namespace bench
