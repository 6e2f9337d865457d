// A program whose worker is stuck in a name lookup when the program ends,
// for the exit tests (run with never_answering_resolver preloaded): the
// worker resolves the SIP server's name ("resolve") or posts a form to a
// host by name ("post"). Prints "ended" once the workers are stopped.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/workers.h"
#include "session/http_post.h"
#include "session/server_address.h"

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  int started[2];
  if (pipe(started) != 0) return 3;
  setenv("KIVOLA_LOOKUP_STARTED_FD", std::to_string(started[1]).c_str(), 1);
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");
  unsetenv("all_proxy");
  unsetenv("ALL_PROXY");

  platform::Workers::Instance().Start([mode](const std::atomic<bool>& abort) {
    if (mode == "resolve") {
      ResolveHostAddresses("sip.never.test", &abort);
    } else {
      std::string reply;
      HttpPost("http://www.never.test:8080/service/login.php", {{"username", "demo"}}, &reply, &abort);
    }
  });
  // The lookup has started, and never ends: now the program exits.
  pollfd wait{started[0], POLLIN, 0};
  if (poll(&wait, 1, 60000) != 1) {
    std::puts("no lookup");
    return 2;
  }
  platform::Workers::Instance().AbortAndJoin();
  std::puts("ended");
  std::fflush(stdout);
  return 0;
}
