#include "tests/support/test_run.h"

#include <QDir>

#include "app/database_report.h"
#include "app/run_records.h"
#include "session/sip_agent.h"

TestRun::TestRun() : previousFolder_(QDir::currentPath()) {
  QDir::setCurrent(folder_.path());
  // Whatever an earlier test in this process left behind is gone.
  ResetRunRecords();
  // The database's failures show their boxes, as the login window has them.
  InstallDatabaseReport();
  auto engine = std::make_unique<FakeEngine>();
  engine_ = engine.get();
  InstallSipEngine(std::move(engine));
}

TestRun::~TestRun() {
  ResetRunRecords();
  QDir::setCurrent(previousFolder_);
}
