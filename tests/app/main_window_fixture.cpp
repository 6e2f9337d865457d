/*
 * Builds the state every main-window test starts from. SetUp loads the application font once per
 * process and makes a fresh TestRun, keeping a pointer to its fake engine. It then opens
 * "db.s3db", starts the SIP stack, fills the session with a fixed login and adds the service
 * account. Finally it places a TestLogin in the page registry. OpenMain must come after SetUp,
 * because the window is created with that login as its owner.
 */
#include "tests/app/main_window_fixture.h"

#include <QDir>

#include "pages/page_registry.h"
#include "app/private_messages.h"
#include "app/sip_events.h"
#include "platform/toolkit/app_font.h"
#include "session/database.h"
#include "session/session_state.h"
#include "session/sip_agent.h"

platform::MessageMap TestLogin::GetMessageMap() const {
  static const platform::MessageMapEntry map[] = {
      platform::On(platform::Message(WM_SHOW_NEWS_POPUP), &TestLogin::OnNewsRequest),
  };
  return map;
}

void MainWindowTest::SetUp() {
  // Every test measures the dialogs with the font the program runs with.
  static const bool fontLoaded = platform::LoadApplicationFont();
  (void)fontLoaded;
  run_ = std::make_unique<TestRun>();
  ASSERT_TRUE(run_->Valid());
  engine_ = &run_->Engine();
  g_db.Open("db.s3db");
  ASSERT_TRUE(StartSipStack(SipEvents::Instance()));

  g_session.loginName = "alice";
  g_session.sipUser = "u";
  g_session.sipPassword = "p";
  g_session.serverAddress = "127.0.0.1:5060";
  g_session.balanceText = "12.50";
  g_session.planCode = "A01";
  g_session.hangUpDuofangWithCall = true;
  AddServiceAccount();
  ASSERT_NE(g_session.accountId, -1);

  login_ = std::make_unique<TestLogin>();
  g_pages.loginDlg = login_.get();
}

void MainWindowTest::TearDown() {
  // The window is destroyed first: it was created with the login as its owner, and its destructor
  // still removes a tray icon left behind. The run goes last.
  main_.reset();
  login_.reset();
  run_.reset();
}

CMain& MainWindowTest::OpenMain(bool trayAvailable) {
  trays_.SetAvailable(trayAvailable);
  main_ = std::make_unique<CMain>();
  main_->Create(login_.get());
  main_->show();
  return *main_;
}

std::string MainWindowTest::Row1(const char* table, const char* column) const {
  const std::unique_ptr<CSqlStatement> query =
      g_db.Prepare(std::string("SELECT ") + column + " FROM " + table + " WHERE id=1");
  std::string value;
  while (query->NextRow()) value = query->ColumnText(0);
  return value;
}
