#include "tests/support/test_run.h"

#include <QDir>

#include "app/page_registry.h"
#include "pages/calling/meeting_members.h"
#include "session/database.h"
#include "session/session_state.h"
#include "session/sip_agent.h"

TestRun::TestRun() : previousFolder_(QDir::currentPath()) {
  QDir::setCurrent(folder_.path());
  g_session = SessionState{};
  g_pages = PageRegistry{};
  g_meetingMembers = {};
  auto engine = std::make_unique<FakeEngine>();
  engine_ = engine.get();
  InstallSipEngine(std::move(engine));
}

TestRun::~TestRun() {
  DestroySipAgent();
  InstallSipEngine(nullptr);
  g_db.Close();
  g_memDb.Close();
  g_pages = PageRegistry{};
  QDir::setCurrent(previousFolder_);
}
