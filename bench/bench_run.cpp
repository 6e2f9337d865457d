#include "bench/bench_run.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <cstdio>

#include "app/login_dialog.h"
#include "platform/core/workers.h"
#include "platform/toolkit/app_font.h"
#include "platform/web/web_browser.h"
#include "resources/resource.h"
#include "session/database.h"
#include "session/session_state.h"
#include "session/sip_agent.h"
#include "tests/support/service_ini.h"

void PrepareBenchEnvironment(const char* name, const char* part, const char* instead) {
  std::printf("%s measures %s in the bench's own process, not the running program (for that: %s)\n", name, part,
              instead);
  std::fflush(stdout);
  // The browser's set-up before the application object, as the program's
  // own start makes it: without it Qt WebEngine, when the news pop-up first
  // loads it, logs its graphics set-up and reads the format of an OpenGL
  // context there is none of offscreen (a crash), and Chromium refuses to
  // run as root with its sandbox.
  platform::PrepareWebBrowser();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("KIVOLA_SIP_BIND", "127.0.0.1");
}

BenchRun::~BenchRun() {
  g_db.Close();
  g_memDb.Close();
}

bool BenchRun::Start() {
  qputenv("HOME", home_.path().toUtf8());
  platform::LoadApplicationFont();
  if (!service_.Start(R"({"accounts":[{"username":"bench","password":"bench1","sip_user":"70001",)"
                      R"("sip_password":"pw-bench","balance":"12.5"}]})")) {
    std::fprintf(stderr, "fake service did not start: %s\n", service_.LastError().c_str());
    return false;
  }
  QDir::setCurrent(folder_.path());
  return kivola::test::WriteServiceIni(QString::fromStdString(service_.HttpBase()));
}

int BenchRun::LoggedIn(const std::function<void()>& pressed, const std::function<int()>& measure) {
  int result = 0;
  {
    CMyOrvsoftDlg login;
    login.Create(nullptr);
    login.show();
    login.Item<QComboBox>(IDC_LOGIN_NAME)->setEditText("bench");
    login.Item<QLineEdit>(IDC_LOGIN_PASSWORD)->setText("bench1");
    pressed();
    login.OnBnClickedLogin();
    if (!QTest::qWaitFor([] { return g_session.registered; }, 20000)) {
      std::fprintf(stderr, "no registration report\n");
      result = 1;
    } else {
      result = measure();
    }
    platform::Workers::Instance().AbortAndJoin();
    DestroySipAgent();
  }
  return result;
}
