// The end of the engine does not wait on a command's name lookup that never
// ends: a real process, a name server that never answers (a preloaded
// resolver), and the engine destroyed while the lookup of its server runs.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "tests/support/ready_bound.h"

namespace {

TEST(EngineExit, ACommandStuckInANameLookupDoesNotHoldTheEnd) {
  QProcess helper;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("LD_PRELOAD", NEVER_ANSWERING_RESOLVER);
  helper.setProcessEnvironment(environment);
  helper.start(LOOKUP_EXIT_HELPER, {});
  ASSERT_TRUE(helper.waitForStarted(kivola::test::kReadyMs));
  // A bound for a loaded machine; the end itself does not wait.
  const bool ended = helper.waitForFinished(kivola::test::kReadyMs);
  if (!ended) {
    helper.kill();
    helper.waitForFinished(kivola::test::kReadyMs);
  }
  EXPECT_TRUE(ended) << "the end waited for the lookup";
  EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
  EXPECT_EQ(helper.readAllStandardOutput().trimmed().toStdString(), "ended");
}

}  // namespace
