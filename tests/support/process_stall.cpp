#include "tests/support/process_stall.h"

#include <QProcess>
#include <QString>

#include "tests/support/ready_bound.h"

bool StallProcess(pid_t pid, int ms) {
  QProcess stopper;
  // The shell lets go of the process even when its sleep fails.
  stopper.start("sh", {"-c", R"(kill -STOP "$1"; sleep "$2"; kill -CONT "$1")", "stall", QString::number(pid),
                       QString::number(ms / 1000.0, 'f', 3)});
  if (!stopper.waitForStarted(kivola::test::kReadyMs)) return false;
  return stopper.waitForFinished(kivola::test::kReadyMs) && stopper.exitStatus() == QProcess::NormalExit &&
         stopper.exitCode() == 0;
}
