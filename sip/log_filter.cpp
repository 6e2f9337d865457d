#include "sip/log_filter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <vector>

namespace sip {
namespace {

bool ContainsNoCase(std::string_view text, std::string_view word) {
  const auto it = std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  return it != text.end();
}

// Words of the lines that print messages, their contents or credentials.
constexpr std::array kUnsafeWords = {
    std::string_view("password"),   std::string_view("passwd"),    std::string_view("ha1"),
    std::string_view("authoriz"),   std::string_view("authentic"), std::string_view("digest"),
    std::string_view("credential"), std::string_view("body"),      std::string_view("content"),
    std::string_view("message"),    std::string_view("chat"),      std::string_view("text"),
    std::string_view("cpim"),       std::string_view("imdn"),
};

// Errors the engine writes about a fallback it then takes itself: nothing
// for a user to do.
constexpr std::array kHandledErrors = {
    // Looking for a sound card at start; without one calls run from files,
    // which the engine is set to do.
    std::string_view("Could not find a suitable soundcard"),
    // A three-way call's conference looks for a video stream to focus on,
    // though it has none.
    std::string_view("MS2VideoMixer: cannot find endpoint requested for focus"),
};

// What the engine's recorders write when the file refuses bytes: each
// write of its writer thread, and the header when the file closes.
constexpr std::array kRecordingWriteFailures = {
    std::string_view("async_writer_write()"),
    std::string_view("Fail to write wav header"),
};

// A bound on the distinct lines remembered; past it a line may show again.
constexpr std::size_t kMaxSeenLines = 1000;

struct GateState {
  std::mutex mutex;
  LogGate::Sink sink;
  std::vector<std::string> secrets;
  LogScreen screen;
  std::atomic<unsigned> recordingWriteFailures{0};
};

GateState& State() {
  static GateState state;
  return state;
}

// Sends one line that passed, to the sink or to standard error; `state` is locked.
void Emit(const GateState& state, std::string_view domain, std::string_view level, std::string_view message) {
  std::string line = "sip[";
  line += domain.empty() ? std::string_view("core") : domain;
  line += "] ";
  line += level;
  line += ": ";
  line += message;
  if (state.sink) {
    state.sink(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

}  // namespace

bool IsSafeLogLine(std::string_view line, const std::function<bool(std::string_view)>& containsSecret) {
  // A line break means a dumped SIP message or body.
  if (line.find_first_of("\r\n") != std::string_view::npos) return false;
  for (const std::string_view word : kUnsafeWords) {
    if (ContainsNoCase(line, word)) return false;
  }
  return !(containsSecret && containsSecret(line));
}

bool IsRecordingWriteFailure(std::string_view domain, std::string_view message) {
  if (domain != "mediastreamer") return false;
  return std::any_of(kRecordingWriteFailures.begin(), kRecordingWriteFailures.end(),
                     [message](std::string_view failure) { return message.find(failure) != std::string_view::npos; });
}

bool LogScreen::Pass(std::string_view level, std::string_view message) {
  if (full_) return true;
  if (level != "error" && level != "fatal") return false;
  for (const std::string_view handled : kHandledErrors) {
    if (message.find(handled) != std::string_view::npos) return false;
  }
  if (seen_.find(message) != seen_.end()) return false;
  if (seen_.size() < kMaxSeenLines) seen_.emplace(message);
  return true;
}

void LogGate::SetSink(Sink sink) {
  GateState& state = State();
  const std::lock_guard lock(state.mutex);
  state.sink = std::move(sink);
}

void LogGate::SetFullLog(bool full) {
  GateState& state = State();
  const std::lock_guard lock(state.mutex);
  state.screen = LogScreen(full);
}

void LogGate::AddSecret(const std::string& secret) {
  if (secret.empty()) return;
  GateState& state = State();
  const std::lock_guard lock(state.mutex);
  state.secrets.push_back(secret);
}

void LogGate::ClearSecrets() {
  GateState& state = State();
  const std::lock_guard lock(state.mutex);
  state.secrets.clear();
}

unsigned LogGate::RecordingWriteFailures() { return State().recordingWriteFailures.load(); }

void LogGate::Write(std::string_view domain, std::string_view level, std::string_view message) {
  GateState& state = State();
  if (IsRecordingWriteFailure(domain, message)) ++state.recordingWriteFailures;
  const std::lock_guard lock(state.mutex);
  const auto containsSecret = [&state](std::string_view text) {
    return std::any_of(state.secrets.begin(), state.secrets.end(),
                       [text](const std::string& secret) { return text.find(secret) != std::string_view::npos; });
  };
  if (!IsSafeLogLine(message, containsSecret) || !state.screen.Pass(level, message)) return;
  Emit(state, domain, level, message);
}

void LogGate::Say(std::string_view message) {
  GateState& state = State();
  const std::lock_guard lock(state.mutex);
  Emit(state, "engine", "warning", message);
}

}  // namespace sip
