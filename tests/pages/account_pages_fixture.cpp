/*
 * Runs the account pages inside the full main window, with the program's skin loaded, an in-memory
 * address book and a service settings file that points nowhere until a test starts the fake
 * service. Test helpers share the window in `main_`, the global databases `g_memDb` and `g_db`,
 * and the process-wide worker pool. Tests use the pool in two ways: they wait until it is idle
 * before checking results, and tear-down aborts and joins it first. Clicks go through QTest mouse
 * events on visible widgets, the way a user would make them.
 */
#include "tests/pages/account_pages_fixture.h"

#include "tests/support/service_ini.h"
#include "tests/support/ready_bound.h"

#include <QFile>
#include <QTest>
#include <QTreeWidget>

#include "app/main_window.h"
#include "platform/toolkit/skin.h"
#include "platform/core/workers.h"
#include "session/database.h"

using kivola::test::kReadyMs;

void AccountPagesTest::SetUp() {
  MainWindowTest::SetUp();
  // The pages as the user sees them: with the program's skin, which also
  // gives the left bar's buttons their captions to click on.
  ASSERT_TRUE(
      platform::dsLoadSkin(qEnvironmentVariable("KIVOLA_SOURCE_DIR") + "/resources/Skin", 0))
      << "KIVOLA_SOURCE_DIR must name the source folder";
  // The settings file is written before any window opens, so a test that never calls StartService
  // only ever reaches the unlistened port; StartService later overwrites it.
  UseNoService();
  g_memDb.Open(":memory:");
  ASSERT_TRUE(CreateAddressTable());
}

void AccountPagesTest::TearDown() {
  // Workers are aborted and joined before the base tear-down, the skin is released after it, and
  // the service stops last.
  JoinWorkers();
  MainWindowTest::TearDown();
  platform::dsExitSkin();
  service_.Stop();
}

CMain& AccountPagesTest::OpenMain(bool trayAvailable) {
  CMain& main = MainWindowTest::OpenMain(trayAvailable);
  // Waiting here means the book already holds whatever the service sent before the test's first
  // step.
  WaitForWorkers();
  return main;
}

void AccountPagesTest::WaitForWorkers() {
  // qWaitFor keeps processing events while it polls. A timeout fails the test but does not stop
  // it.
  EXPECT_TRUE(QTest::qWaitFor([] { return platform::Workers::Instance().Running() == 0; }, kReadyMs));
}

void AccountPagesTest::Settle(int rounds) {
  WaitForWorkers();
  // For example, Settle(3) lets a worker's answer post an event, that event queue a message box,
  // and the box's own event run.
  for (int round = 0; round < rounds; ++round) QCoreApplication::processEvents();
}

void AccountPagesTest::JoinWorkers() { platform::Workers::Instance().AbortAndJoin(); }

void AccountPagesTest::StartService(const std::string& fixtureJson) {
  ASSERT_TRUE(service_.Start(fixtureJson)) << service_.LastError();
  ASSERT_TRUE(kivola::test::WriteServiceIni(QString::fromStdString(service_.HttpBase())));
}

void AccountPagesTest::UseNoService() {
  ASSERT_TRUE(kivola::test::WriteServiceIni(QStringLiteral("http://127.0.0.1:9")));
}

void AccountPagesTest::Click(QWidget* widget) {
  ASSERT_NE(widget, nullptr);
  // Hidden controls are refused so a test cannot pass by clicking something the user could never
  // reach.
  ASSERT_TRUE(widget->isVisible()) << "a user cannot click a hidden control";
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

void AccountPagesTest::ClickRow(QTreeWidget* list, int row, bool doubleClick) {
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->isVisible());
  QTreeWidgetItem* item = list->topLevelItem(row);
  ASSERT_NE(item, nullptr) << "row " << row;
  // visualItemRect is in viewport coordinates, so the click is sent to the viewport, not to the
  // list.
  const QPoint at = list->visualItemRect(item).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  // A double click is always preceded by a single click on the same point, as a real double click
  // would be.
  if (doubleClick) QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

void AccountPagesTest::ClickLeftBar(int id) {
  // OpenMain must have run first.
  ASSERT_NE(main_, nullptr);
  Click(main_->Item(id));
}

void AccountPagesTest::AddContacts(const std::vector<Contact>& contacts) {
  for (const Contact& contact : contacts) {
    // Every contact is filed under "alice". An ASSERT here only returns from this helper, so the
    // calling test keeps running after a failed insert.
    ASSERT_TRUE(InsertContact(g_memDb, "alice", contact));
  }
}

std::vector<Contact> AccountPagesTest::StoredContacts(const std::string& user) {
  std::vector<Contact> contacts;
  // Ordering by id gives insertion order. A user with no rows gets an empty vector.
  const auto query = g_memDb.Prepare("SELECT name, phone FROM address WHERE username=? ORDER BY id");
  query->Bind(1, user);
  while (query->NextRow()) contacts.push_back({query->ColumnText(0), query->ColumnText(1)});
  return contacts;
}

void AccountPagesTest::AddRecord(const std::string& phone, const char* lx, const char* type,
                                 const std::optional<std::string>& recordName) {
  // The call record goes to `g_db`, not to the in-memory address book, and every record carries
  // the same fixed call date.
  ASSERT_TRUE(g_db.ExecuteSql(
      "INSERT INTO usercdr(callphone,username,lx,calldate,recordname,calltype) "
      "VALUES(?,?,?,?,?,?)",
      {phone, std::string("alice"), std::string(lx), std::string("05-01 10:00"), recordName,
       std::string(type)}));
}

std::vector<std::string> AccountPagesTest::CommandsSent(const std::string& word) const {
  std::vector<std::string> lines;
  for (const std::string& line : commands_.lines) {
    // Matches the bare word or the word followed by a comma: "ping" matches "ping" and "ping,1"
    // but not "pinged".
    if (line == word || line.starts_with(word + ",")) lines.push_back(line);
  }
  return lines;
}
