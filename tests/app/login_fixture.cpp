#include "tests/app/login_fixture.h"

#include "tests/support/ready_bound.h"
#include "tests/support/service_ini.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "pages/page_registry.h"
#include "platform/core/workers.h"
#include "resources/resource.h"
#include "session/database.h"
#include "session/session_state.h"
#include "session/sip_agent.h"

void LoginFixture::SetUp() {
  run_ = std::make_unique<TestRun>();
  ASSERT_TRUE(run_->Valid());
  engine_ = &run_->Engine();
  // Nothing listens on port 9 of loopback: logins fail at once.
  WriteServiceIni("http://127.0.0.1:9");
}

void LoginFixture::TearDown() {
  platform::Workers::Instance().AbortAndJoin();
  window_.reset();
  run_.reset();
}

void LoginFixture::WriteServiceIni(const QString& host) {
  // The run's folder is the current one.
  ASSERT_TRUE(kivola::test::WriteServiceIni(host));
}

void LoginFixture::Seed(const std::string& sql, const std::vector<std::optional<std::string>>& params) {
  if (!g_db.IsOpen()) g_db.Open("db.s3db");
  ASSERT_TRUE(g_db.ExecuteSql(sql, params)) << sql;
}

void LoginFixture::OpenWindow() {
  window_ = std::make_unique<CMyOrvsoftDlg>();
  window_->Create(nullptr);
  window_->show();
  // The window starts the SIP agent once its first frame is out. One turn of
  // the event loop at a time, so that what the start queued (the close after
  // a failure) is still to come when this returns.
  QElapsedTimer bound;
  bound.start();
  while (SipAgent() == nullptr && boxes_.shown.empty() && bound.elapsed() < kivola::test::kReadyMs) {
    QCoreApplication::processEvents();
    QThread::msleep(1);
  }
}

void LoginFixture::TypeLoginAndPress(const char* name, const char* password) {
  window_->Item<QComboBox>(IDC_LOGIN_NAME)->setEditText(name);
  window_->Item<QLineEdit>(IDC_LOGIN_PASSWORD)->setText(password);
  window_->OnBnClickedLogin();
}

std::vector<std::string> LoginFixture::UserloginRows() {
  std::vector<std::string> rows;
  const auto query = g_db.Prepare(
      "SELECT username,saveuser,savepass,defaultuser FROM userlogin ORDER BY id");
  while (query->NextRow()) {
    rows.push_back(query->ColumnText(0) + "|" + query->ColumnText(1) + "|" + query->ColumnText(2) +
                   "|" + query->ColumnText(3));
  }
  return rows;
}

bool LoginFixture::LastSoundWasError() const {
  return !sounds_.played.empty() && sounds_.played.back().id == IDR_WAVE_ERROR;
}
