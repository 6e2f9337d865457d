// The engine's log, cut down to what is safe to keep: commands travel as SIP
// MESSAGE bodies and carry the SIP password, so no line that could hold a
// message, a body or a credential gets through.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace sip {

// True when the line may be logged: one line, none of the words of message
// dumps and credentials, and no secret (`containsSecret` tells, e.g. for the
// passwords of the accounts added).
bool IsSafeLogLine(std::string_view line, const std::function<bool(std::string_view)>& containsSecret);

// True for the engine's lines that say a recording's file refused bytes.
bool IsRecordingWriteFailure(std::string_view domain, std::string_view message);

// Which of the engine's lines a user sees. By default only what a user can
// act on: errors, each once, less the engine's reports about what it then
// handles itself. The full log has every line the engine writes, at every
// level, repeats too.
class LogScreen {
 public:
  explicit LogScreen(bool full = false) : full_(full) {}

  // `level` is "fatal", "error", "warning", "message", "debug" or "trace".
  bool Pass(std::string_view level, std::string_view message);

 private:
  bool full_;
  std::set<std::string, std::less<>> seen_;
};

// Process-wide, like the engine's own logger: the sink receives the safe
// lines from any thread, one at a time.
class LogGate {
 public:
  using Sink = std::function<void(const std::string& line)>;
  static void SetSink(Sink sink);  // empty: standard error
  // The screen of the lines to show; a new one has seen nothing yet.
  static void SetFullLog(bool full);
  static void AddSecret(const std::string& secret);
  static void ClearSecrets();
  // Filters and forwards one line.
  static void Write(std::string_view domain, std::string_view level, std::string_view message);
  // The engine's own word about what it cannot do here (a call this
  // liblinphone lacks): a warning every screen shows.
  static void Say(std::string_view message);
  // How often, in this process, the engine wrote that a recording's file
  // refused bytes (a full disk); counted whether or not the line is shown.
  static unsigned RecordingWriteFailures();
};

}  // namespace sip
