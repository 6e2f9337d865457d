/*
 * Exercises SingleInstanceGuard across processes by starting a helper program that holds or probes
 * a named guard and prints one line per event. The test reads those lines to step in order: it
 * waits for "owner" before acting as the later start, and for "raised" after asking the owner to
 * raise. Other cases cover a killed owner not blocking the next start, a guard in this process
 * receiving one RaiseRequested, the socket path's form, and raising a window by its caption.
 */
#include "platform/toolkit/single_instance.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QWidget>

namespace platform {
namespace {

// Runs the event loop until `done` holds or the limit passes.
template <class Predicate>
bool ProcessEventsUntil(Predicate done) {
  // Ten seconds in all; each pass handles events for up to 50 ms, so a signal from the socket can
  // be delivered.
  const QDeadlineTimer limit(10000);
  while (!done() && !limit.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  // Checks once more so that a condition met during the last pass still counts.
  return done();
}

// The helper process owns the guard; the test is the later start.
class Helper {
 public:
  explicit Helper(const QStringList& arguments) {
    process_.start(QStringLiteral(SINGLE_INSTANCE_HELPER), arguments);
  }
  ~Helper() {
    // A helper still running at the end is killed and reaped so it cannot hold the guard into a
    // later test.
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished();
    }
  }
  QByteArray NextLine() {
    // Waits until a whole line is buffered or 10 s pass with no data; on timeout readLine gives an
    // empty line, which fails the comparison.
    while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
    }
    return process_.readLine().trimmed();
  }
  QProcess& process() { return process_; }

 private:
  QProcess process_;
};

TEST(SingleInstance, SecondStartSeesTheFirstAndAsksItToRaise) {
  const QString name = QStringLiteral("测试实例-raise");
  Helper first({name});
  ASSERT_EQ(first.NextLine(), "owner");

  {
    // Scoped so this guard is destroyed before the owner exits and a fresh guard is tried.
    const SingleInstanceGuard second(name);
    EXPECT_TRUE(second.AlreadyRunning());
    EXPECT_TRUE(second.AskRunningInstanceToRaise());
  }
  EXPECT_EQ(first.NextLine(), "raised");
  ASSERT_TRUE(first.process().waitForFinished(10000));
  EXPECT_EQ(first.process().exitCode(), 0);

  // Once the owner has exited, a new guard of the same name becomes the owner.
  const SingleInstanceGuard after(name);
  EXPECT_FALSE(after.AlreadyRunning());
}

TEST(SingleInstance, CrashedOwnerDoesNotBlockTheNextStart) {
  const QString name = QStringLiteral("测试实例-crash");
  Helper first({name});
  ASSERT_EQ(first.NextLine(), "owner");
  first.process().kill();  // leaves its lock file and socket behind
  ASSERT_TRUE(first.process().waitForFinished(10000));

  const SingleInstanceGuard next(name);
  EXPECT_FALSE(next.AlreadyRunning());
  // Being the owner now, it has no running instance to ask.
  EXPECT_FALSE(next.AskRunningInstanceToRaise());

  Helper later({name});  // and the new owner is seen by the one after
  EXPECT_EQ(later.NextLine(), "running");
}

TEST(SingleInstance, OwnerInThisProcessHearsALaterStart) {
  const QString name = QStringLiteral("测试实例-signal");
  SingleInstanceGuard owner(name);
  ASSERT_FALSE(owner.AlreadyRunning());
  int raised = 0;
  QObject::connect(&owner, &SingleInstanceGuard::RaiseRequested, [&raised] { ++raised; });
  Helper later({name, QStringLiteral("ask")});
  EXPECT_EQ(later.NextLine(), "running");
  ASSERT_TRUE(later.process().waitForFinished(10000));
  EXPECT_EQ(later.process().exitCode(), 0);
  EXPECT_TRUE(ProcessEventsUntil([&raised] { return raised > 0; }));
  EXPECT_EQ(raised, 1);
}

TEST(SingleInstance, SocketNameIsPlainAndPerUser) {
  const QString path = InstanceSocketPath(QString::fromUtf8(kInstanceMutexName));
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  EXPECT_TRUE(path.startsWith(runtime + '/')) << path.toStdString();
  const QString file = path.mid(runtime.size() + 1);
  for (const QChar c : file) EXPECT_TRUE((c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-')) << file.toStdString();
  // The same name gives the same path on each call, and a different name a different path.
  EXPECT_EQ(path, InstanceSocketPath(QString::fromUtf8(kInstanceMutexName)));
  EXPECT_NE(path, InstanceSocketPath(QStringLiteral("KIVOLA")));
}

TEST(SingleInstance, RaisesTheWindowWithTheCaption) {
  QWidget main;
  main.setWindowTitle(QStringLiteral("KIVOLA多功能网络电话"));
  EXPECT_FALSE(RaiseWindowByCaption(QStringLiteral("别的窗口")));
  // The window starts hidden; another caption leaves it so, and only its own caption shows it.
  EXPECT_FALSE(main.isVisible());
  EXPECT_TRUE(RaiseWindowByCaption(QStringLiteral("KIVOLA多功能网络电话")));
  EXPECT_TRUE(main.isVisible());
}

}  // namespace
}  // namespace platform
