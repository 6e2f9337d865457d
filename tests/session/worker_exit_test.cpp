// The end of the program does not wait on a worker stuck in a name lookup:
// a real process, a name server that never answers (a preloaded resolver),
// and the exit's stop of the workers, for the SIP server's name and for a
// form posted to a host by name.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace {

TEST(WorkerExit, AWorkerStuckInANameLookupDoesNotHoldTheExit) {
  for (const char* mode : {"resolve", "post"}) {
    SCOPED_TRACE(mode);
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_PRELOAD", NEVER_ANSWERING_RESOLVER);
    helper.setProcessEnvironment(environment);
    helper.start(WORKER_EXIT_HELPER, {mode});
    ASSERT_TRUE(helper.waitForStarted(60000));
    // A bound for a loaded machine; the exit itself takes no time.
    const bool ended = helper.waitForFinished(60000);
    if (!ended) {
      helper.kill();
      helper.waitForFinished(60000);
    }
    EXPECT_TRUE(ended) << "the exit waited for the lookup";
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
    EXPECT_EQ(helper.readAllStandardOutput().trimmed().toStdString(), "ended");
  }
}

}  // namespace
