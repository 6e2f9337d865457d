/*
 * Runs the benchmarked program as a child process and talks to its preloaded probe over two pipes
 * mapped to fixed descriptors, reading timed report lines and writing command lines. Start creates
 * the pipes, builds the child's environment and spawns it; WaitFor and WaitForTime consume
 * buffered report lines, Send writes commands, and Stop (also run by the destructor) ends the
 * child and closes both pipe ends. StartLoggedIn chains these calls into a full login, XServer
 * provides a virtual display, and the remaining free functions read memory and CPU figures from
 * /proc or summarise samples.
 */
#include "bench/program_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/service_ini.h"

extern char** environ;

namespace bench {
namespace {

// Where the program finds the probe's two pipes.
constexpr int kReportFd = 100;
constexpr int kCommandFd = 101;

// Copies this process's environment, dropping any name that extra sets, then appends extra; with
// extra {A=1, A=2} only A=2 reaches the child.
std::vector<std::string> MergedEnvironment(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const auto& e) { return e.first == name; });
    if (!replaced) merged.push_back(text);
  }
  // A later setting of a name replaces an earlier one.
  for (size_t i = 0; i < extra.size(); ++i) {
    const bool replacedLater = std::any_of(extra.begin() + static_cast<long>(i) + 1, extra.end(),
                                           [&](const auto& e) { return e.first == extra[i].first; });
    if (!replacedLater) merged.push_back(extra[i].first + "=" + extra[i].second);
  }
  return merged;
}

// The pointers point into the caller's strings, so texts must stay alive and unresized while they
// are used; the trailing null ends the argv or envp array.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Arguments and environment are taken by value so the binary can be put in as argv[0] and mutable
// pointers handed out. The binary is not searched in PATH, and each descriptor pair is duplicated
// in the child in the given order.
bool Spawn(pid_t* pid, const std::string& binary, std::vector<std::string> arguments, const std::string& folder,
           std::vector<std::string> environment, const std::vector<std::pair<int, int>>& descriptors) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (const auto& [from, to] : descriptors) posix_spawn_file_actions_adddup2(&actions, from, to);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  arguments.insert(arguments.begin(), binary);
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);
  const int result = posix_spawn(pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return result == 0;
}

// The guard matters because kill with 0 or -1 would signal the whole process group or every
// process. It waits about 2 s (200 polls of 10 ms) after SIGTERM before SIGKILL, and always reaps
// the child.
void EndProcess(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

// CLOCK_MONOTONIC is system-wide, so these times compare directly with the ns values the probe
// reports from inside the child.
long long NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// A non-empty KIVOLA_BENCH_PROGRAM overrides the program path fixed at build time.
std::string ProgramPath() {
  const char* other = std::getenv("KIVOLA_BENCH_PROGRAM");
  return other && *other ? other : KIVOLA_PROGRAM;
}

ProgramProcess::~ProgramProcess() { Stop(); }

// Both pipes are close-on-exec, so the child inherits only the copies duplicated onto kReportFd
// and kCommandFd (and onto 0, 1 and 2 below).
bool ProgramProcess::Start(const ProgramOptions& options) {
  int reports[2];
  int commands[2];
  if (pipe2(reports, O_CLOEXEC) != 0) return false;
  if (pipe2(commands, O_CLOEXEC) != 0) return false;
  std::vector<std::pair<std::string, std::string>> extra = options.environment;
  if (options.probe) {
    extra.emplace_back("LD_PRELOAD", KIVOLA_PROBE_LIBRARY);
    extra.emplace_back("KIVOLA_PROBE_REPORT", std::to_string(kReportFd));
    extra.emplace_back("KIVOLA_PROBE_COMMANDS", std::to_string(kCommandFd));
  }
  std::vector<std::string> environment = MergedEnvironment(extra);
  std::vector<std::pair<int, int>> descriptors = {{reports[1], kReportFd}, {commands[0], kCommandFd}};
  // A program without the probe takes the commands on its standard input
  // (and stays, where it would end at the input's end).
  if (!options.probe) descriptors.emplace_back(commands[0], 0);
  const int null = options.quiet ? open("/dev/null", O_RDWR | O_CLOEXEC) : -1;
  if (null >= 0) descriptors.insert(descriptors.end(), {{null, 1}, {null, 2}});
  startedNs_ = NowNs();
  const bool spawned = Spawn(&pid_, options.binary, options.arguments, options.folder, environment, descriptors);
  // The parent drops the child's ends, so reading reports sees end-of-file once the child side
  // closes, and startedNs_ marks the moment just before the spawn.
  if (null >= 0) close(null);
  close(reports[1]);
  close(commands[0]);
  reports_ = reports[0];
  commands_ = commands[1];
  // A failed spawn leaves pid_ at -1, so Stop and WaitForExit leave it alone, while the pipe ends
  // are still closed by Stop.
  if (!spawned) pid_ = -1;
  return spawned;
}

// Complete lines already buffered are scanned first; lines matching neither prefix nor "failed"
// are discarded. The part after the prefix and one space is returned, so "pressed login 999" with
// prefix "pressed login" yields "999", and a "failed" line ends the wait empty.
std::optional<std::string> ProgramProcess::WaitFor(const std::string& prefix, std::chrono::milliseconds bound) {
  const long long deadline = NowNs() + bound.count() * 1000000LL;
  for (;;) {
    for (size_t end = buffer_.find('\n'); end != std::string::npos; end = buffer_.find('\n')) {
      const std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      if (line.rfind(prefix, 0) == 0) return line.substr(std::min(line.size(), prefix.size() + 1));
      if (line.rfind("failed", 0) == 0) return std::nullopt;
    }
    // The remaining time in whole ms; under 1 ms left counts as timed out. A partial line stays in
    // buffer_ for the next call.
    const long long left = (deadline - NowNs()) / 1000000LL;
    if (left <= 0 || reports_ < 0) return std::nullopt;
    pollfd wait{reports_, POLLIN, 0};
    if (poll(&wait, 1, static_cast<int>(left)) <= 0) return std::nullopt;
    char chunk[1024];
    const ssize_t n = read(reports_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

// atoll stops at the first space, so "frame 123 45 67" gives 123.
std::optional<long long> ProgramProcess::WaitForTime(const std::string& prefix, std::chrono::milliseconds bound) {
  const std::optional<std::string> line = WaitFor(prefix, bound);
  if (!line) return std::nullopt;
  return std::atoll(line->c_str());
}

// After Stop commands_ is -1 and nothing is written.
void ProgramProcess::Send(const std::string& command) {
  const std::string line = command + "\n";
  if (commands_ >= 0 && write(commands_, line.data(), line.size()) < 0) return;
}

// Checks every 200 µs, returning the monotonic time the exit was seen and clearing pid_ so Stop
// does not signal a reaped process.
std::optional<long long> ProgramProcess::WaitForExit(std::chrono::milliseconds bound) {
  if (pid_ <= 0) return std::nullopt;
  const long long deadline = NowNs() + bound.count() * 1000000LL;
  while (NowNs() < deadline) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      const long long ended = NowNs();
      pid_ = -1;
      return ended;
    }
    usleep(200);
  }
  return std::nullopt;
}

// For "VmRSS:   1234 kB" atol skips the spaces and returns 1234; an unreadable file or missing
// line gives -1.
long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

long ProgramProcess::ResidentKb() const { return bench::ResidentKb(pid_); }

double ProgramProcess::CpuSeconds() const { return bench::CpuSeconds(pid_); }

// The last ')' is searched because the command name may hold spaces or parentheses; skipping ") "
// leaves the state as field 1, so utime and stime are fields 12 and 13. For example, 250 + 50
// ticks at 100 ticks a second give 3.0 s.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The fields after the command's closing parenthesis; utime and stime are
  // the 12th and 13th of them.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 1; i <= 13 && fields >> field; ++i) {
    if (i >= 12) ticks += std::atof(field.c_str());
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Every handle is reset to -1 and buffered lines are dropped, so Stop can run twice and a later
// Start sees no old reports.
void ProgramProcess::Stop() {
  EndProcess(pid_);
  pid_ = -1;
  if (reports_ >= 0) close(reports_);
  if (commands_ >= 0) close(commands_);
  reports_ = commands_ = -1;
  buffer_.clear();
}

// Creates Record and replaces Skin with a fresh copy of the source tree's skins; each non-throwing
// call overwrites error, so the check sees the copy's outcome. An empty serviceBase skips writing
// the service file.
bool PrepareRunFolder(const std::string& folder, const std::string& serviceBase) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::create_directories(fs::path(folder) / "Record", error);
  fs::remove_all(fs::path(folder) / "Skin", error);
  fs::copy(fs::path(KIVOLA_SOURCE_DIR) / "resources" / "Skin", fs::path(folder) / "Skin", fs::copy_options::recursive,
           error);
  if (error) return false;
  if (serviceBase.empty()) return true;
  return kivola::test::WriteServiceIni(QString::fromStdString(serviceBase), QString::fromStdString(folder));
}

// Points HOME and XDG_RUNTIME_DIR at this object's own folders and runs Qt on its offscreen
// platform, so no display is needed.
ProgramHome::Environment ProgramHome::Settings() const {
  return {
      {"HOME", home_.path().toStdString()},
      {"XDG_RUNTIME_DIR", runtime_.path().toStdString()},
      {"QT_QPA_PLATFORM", "offscreen"},
      {"KIVOLA_SIP_BIND", "127.0.0.1"},
  };
}

// Each step waits for the probe report that the previous command produces. Login and password must
// hold no spaces: the probe accepts "login" only as exactly three words and otherwise reports a
// failure, which ends the wait at once.
bool StartLoggedIn(ProgramProcess& process, const std::string& folder, const std::string& serviceBase,
                   const std::string& login, const std::string& password,
                   const std::vector<std::pair<std::string, std::string>>& environment) {
  if (!PrepareRunFolder(folder, serviceBase)) return false;
  if (!process.Start({ProgramPath(), {}, folder, environment})) return false;
  if (!process.WaitFor("frame")) return false;
  process.Send("login " + login + " " + password);
  if (!process.WaitFor("pressed login")) return false;
  process.Send("wait-main");
  return process.WaitFor("main", std::chrono::seconds(20)).has_value();
}

// The window manager is ended before the display it runs on.
XServer::~XServer() {
  EndProcess(windowManager_);
  EndProcess(pid_);
}

// With -displayfd Xvfb writes the display number it picked, ended by a newline, to descriptor 100,
// here the pipe's write end; "1\n" gives display_ ":1". Reading stops at the newline, at
// end-of-file or after 10 s without data.
bool XServer::Start() {
  int number[2];
  if (pipe2(number, O_CLOEXEC) != 0) return false;
  std::vector<std::string> environment = MergedEnvironment({});
  const bool spawned =
      Spawn(&pid_, "/usr/bin/Xvfb", {"-displayfd", "100", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, "",
            environment, {{number[1], 100}});
  close(number[1]);
  if (!spawned) {
    close(number[0]);
    pid_ = -1;
    return false;
  }
  std::string text;
  pollfd wait{number[0], POLLIN, 0};
  while (text.find('\n') == std::string::npos && poll(&wait, 1, 10000) > 0) {
    char chunk[32];
    const ssize_t n = read(number[0], chunk, sizeof chunk);
    if (n <= 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  close(number[0]);
  if (text.empty()) return false;
  display_ = ":" + text.substr(0, text.find('\n'));
  const char* const manager = "/usr/bin/openbox";
  if (access(manager, X_OK) == 0) {
    std::vector<std::pair<std::string, std::string>> display = {{"DISPLAY", display_}};
    if (!Spawn(&windowManager_, manager, {}, "", MergedEnvironment(display), {})) windowManager_ = -1;
    // It takes the screen within a moment; the benchmarks' first runs are warm-ups.
    if (windowManager_ > 0) usleep(1000000);
  }
  return true;
}

// Sorting a copy leaves the caller's samples in order; {3,1,2} gives 2, {4,1,3,2} gives 2.5, and
// an empty list gives 0.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace bench
