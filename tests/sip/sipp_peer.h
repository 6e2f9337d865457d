// A real SIP peer for the engine tests: sipp running one of our scenarios on
// 127.0.0.1, with every message it sends and receives logged to a file.
#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "tests/support/ready_bound.h"

namespace siptest {

// A UDP port on 127.0.0.1 that was free a moment ago.
int FreeUdpPort();

class SippPeer {
 public:
  // `scenario` is a file name in tests/sip/scenarios. `remote` ("127.0.0.1:port")
  // makes sipp the client that calls it; empty: sipp waits as a server.
  // `calls`: dialogs to handle before sipp ends.
  SippPeer(const std::string& scenario, const std::string& remote, int calls,
           const std::vector<std::string>& extraArgs = {});
  ~SippPeer();
  SippPeer(const SippPeer&) = delete;
  SippPeer& operator=(const SippPeer&) = delete;

  bool started() const { return started_; }
  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Waits (driving the Qt event loop, so the engine keeps working) until sipp
  // ends or `maxMs` pass; true when it ended with success.
  bool WaitForSuccess(int maxMs);
  // Everything sipp logged, as raw bytes; and what it found wrong.
  std::string Messages() const;
  std::string Errors() const;

 private:
  // Tries to start sipp on a SIP port that another process took first.
  static constexpr int kStartAttempts = 5;
  // How long sipp may take to bind; a bound of the wait, never a pass condition.
  static constexpr int kBindWaitMs = kivola::test::kReadyMs;
  enum class Bound { Holds, Ended, TimedOut };
  // Until sipp holds its SIP port, or ends first.
  Bound WaitUntilBound();

  QTemporaryDir dir_;
  QProcess process_;
  int port_ = 0;
  bool started_ = false;
};

// Calls `done` until it is true while the Qt event loop runs; false after
// `maxMs`. Waiting for network events, never for a timer of the code.
bool PumpUntil(const std::function<bool()>& done, int maxMs = 10000);

// Drives the event loop for `ms` (lets in-flight packets arrive).
void PumpFor(int ms);

}  // namespace siptest
