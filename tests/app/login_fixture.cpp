#include "tests/app/login_fixture.h"

#include <QDir>
#include <QFile>

#include "app/page_registry.h"
#include "platform/workers.h"
#include "resources/resource.h"
#include "session/database.h"
#include "session/session_state.h"
#include "session/sip_agent.h"

void LoginFixture::SetUp() {
  ASSERT_TRUE(folder_.isValid());
  previousFolder_ = QDir::currentPath();
  QDir::setCurrent(folder_.path());
  // Nothing listens on port 9 of loopback: logins fail at once.
  WriteServiceIni("http://127.0.0.1:9");
  g_session = SessionState{};
  g_pages = PageRegistry{};
  auto engine = std::make_unique<FakeEngine>();
  engine_ = engine.get();
  InstallSipEngine(std::move(engine));
}

void LoginFixture::TearDown() {
  platform::Workers::Instance().AbortAndJoin();
  window_.reset();
  DestroySipAgent();
  InstallSipEngine(nullptr);
  g_db.Close();
  g_memDb.Close();
  QDir::setCurrent(previousFolder_);
}

void LoginFixture::WriteServiceIni(const QString& host) {
  QFile ini(folder_.filePath("service.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write(("[hosts]\nservice=" + host + "\nweb=" + host + "\n").toUtf8());
}

void LoginFixture::Seed(const std::string& sql, const std::vector<std::optional<std::string>>& params) {
  if (!g_db.IsOpen()) g_db.Open("db.s3db");
  ASSERT_TRUE(g_db.ExecuteSql(sql, params)) << sql;
}

void LoginFixture::OpenWindow() {
  window_ = std::make_unique<CMyOrvsoftDlg>();
  window_->Create(nullptr);
  window_->show();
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
