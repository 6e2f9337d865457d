// Holds a single-instance guard until a raise request arrives, reporting on
// standard output: "owner" or "running" at start, "raised" on the request.
// With "ask" after the name, a later start also asks the owner to raise.
#include <QCoreApplication>
#include <cstdio>

#include "platform/toolkit/single_instance.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString name = argc > 1 ? QString::fromUtf8(argv[1]) : QString::fromUtf8(platform::kInstanceMutexName);
  platform::SingleInstanceGuard guard(name);
  std::printf("%s\n", guard.AlreadyRunning() ? "running" : "owner");
  std::fflush(stdout);
  if (guard.AlreadyRunning()) {
    const bool ask = argc > 2 && QByteArray(argv[2]) == "ask";
    return ask && guard.AskRunningInstanceToRaise() ? 0 : 1;
  }
  QObject::connect(&guard, &platform::SingleInstanceGuard::RaiseRequested, &app, [&app] {
    std::printf("raised\n");
    std::fflush(stdout);
    app.quit();
  });
  return app.exec();
}
