// Prints the time from pressing the login button to the first registration
// report against the fake service on loopback, and the program's resident
// memory after login. Run by hand: build/bench/login_bench
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "app/login_dialog.h"
#include "app/page_registry.h"
#include "platform/app_font.h"
#include "platform/workers.h"
#include "resources/resource.h"
#include "session/database.h"
#include "session/session_state.h"
#include "session/sip_agent.h"
#include "tests/support/fake_service.h"

namespace {

// Takes the VmRSS figure from /proc/self/status: a line "VmRSS:   81234 kB" gives 81234, in
// kilobytes; -1 when the file cannot be opened or has no such line.
long ResidentKilobytes() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  // Set before the QApplication is built, so it runs without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("KIVOLA_SIP_BIND", "127.0.0.1");
  QTemporaryDir home;
  // Settings written under HOME land in this temporary folder, gone at exit.
  qputenv("HOME", home.path().toUtf8());
  QApplication app(argc, argv);
  platform::LoadApplicationFont();

  kivola::test::FakeService service;
  if (!service.Start(R"({"accounts":[{"username":"bench","password":"bench1","sip_user":"70001","sip_password":"pw-bench"}]})")) {
    std::fprintf(stderr, "fake service did not start: %s\n", service.LastError().c_str());
    return 1;
  }
  QTemporaryDir folder;
  // service.ini is written into a fresh temporary working folder, both hosts pointing at the fake
  // service.
  QDir::setCurrent(folder.path());
  QFile ini("service.ini");
  ini.open(QIODevice::WriteOnly);
  ini.write(("[hosts]\nservice=" + service.HttpBase() + "\nweb=" + service.HttpBase() + "\n").c_str());
  ini.close();

  int result = 0;
  {
    CMyOrvsoftDlg login;
    login.Create(nullptr);
    login.show();
    login.Item<QComboBox>(IDC_LOGIN_NAME)->setEditText("bench");
    login.Item<QLineEdit>(IDC_LOGIN_PASSWORD)->setText("bench1");
    QElapsedTimer clock;
    clock.start();
    login.OnBnClickedLogin();
    // Polls up to 20 s; the time is read as soon as the wait returns.
    if (!QTest::qWaitFor([] { return g_session.registered; }, 20000)) {
      std::fprintf(stderr, "no registration report\n");
      result = 1;
    } else {
      const double ms = clock.nsecsElapsed() / 1e6;
      (void)QTest::qWaitFor([] { return g_pages.main != nullptr; }, 5000);
      QTest::qWait(500);
      std::printf("login button to first registration report: %.1f ms\n", ms);
      std::printf("resident memory after login: %.1f MB\n", ResidentKilobytes() / 1024.0);
    }
    // Workers are stopped and joined before the SIP agent goes.
    platform::Workers::Instance().AbortAndJoin();
    DestroySipAgent();
  }
  g_db.Close();
  g_memDb.Close();
  return result;
}
