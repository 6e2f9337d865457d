// A program whose engine has a command waiting on the name lookup of its
// server when the engine is destroyed, for the exit test (run with
// never_answering_resolver preloaded, so that the lookup never ends). Prints
// "ended" once the engine is gone.
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sip/linphone_backend.h"
#include "tests/sip/engine_probe.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int started[2];
  if (pipe(started) != 0) return 3;
  setenv("KIVOLA_LOOKUP_STARTED_FD", std::to_string(started[1]).c_str(), 1);

  siptest::EngineProbe probe;
  std::unique_ptr<sip::Engine> engine = sip::CreateLinphoneEngine();
  probe.engine = engine.get();
  sip::EngineConfig config;
  config.userAgent = "KIVOLA 20110321";
  config.bindAddress = "127.0.0.1";
  config.useFiles = true;
  int local = -1;
  if (engine->Init(config, &probe) != 0 || engine->AddLocalAccount(true, &local) != 0 || engine->Start() != 0) {
    std::puts("no engine");
    return 2;
  }
  sip::AccountConfig account;
  account.id = "<sip:1001@sip.never.test:5060>";
  account.registrarUri = "sip:sip.never.test:5060";
  account.username = "1001";
  account.password = "pw";
  int id = -1;
  if (engine->AddAccount(account, true, &id) != 0 ||
      engine->SendMessage(id, "sip:tovrelbox@sip.never.test:5060", "ping,1001") != 0) {
    std::puts("no command");
    return 2;
  }
  // The command's lookup has started, and never ends: now the engine goes.
  pollfd wait{started[0], POLLIN, 0};
  if (poll(&wait, 1, 60000) != 1) {
    std::puts("no lookup");
    return 2;
  }
  engine->Destroy();
  engine.reset();
  std::puts("ended");
  std::fflush(stdout);
  return 0;
}
