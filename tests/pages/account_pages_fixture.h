// The main window with its pages, as the account pages' tests use it: an
// in-memory address book, call records in "db.s3db", the fake service on
// loopback when a test starts it, and clicks made as a user makes them.
#pragma once

#include <string>
#include <vector>

#include "session/address_book.h"
#include "tests/app/main_window_fixture.h"
#include "tests/support/fake_service.h"

class QWidget;

class AccountPagesTest : public MainWindowTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens the main window and waits for the address list's download that
  // it starts, so the book holds what the service has before a test acts.
  CMain& OpenMain(bool trayAvailable = true);
  static void WaitForWorkers();
  // Waits for every worker, then runs `rounds` turns of the event loop: what
  // their answers queued, and what that queued in turn.
  static void Settle(int rounds = 1);

  // Starts the fake service with this fixture and points both hosts at it.
  void StartService(const std::string& fixtureJson);
  // Both hosts on a loopback port where nothing listens.
  void UseNoService();

  // A left click in the middle of a control, or of a list row.
  static void Click(QWidget* widget);
  static void ClickRow(class QTreeWidget* list, int row, bool doubleClick = false);
  // The left-bar button `id` of the main window, clicked.
  void ClickLeftBar(int id);

  // Contacts of the logged-in user, in order of arrival (the last lists first).
  void AddContacts(const std::vector<Contact>& contacts);
  std::vector<Contact> StoredContacts(const std::string& user = "alice");
  // A call record of the logged-in user.
  void AddRecord(const std::string& phone, const char* lx, const char* type,
                 const std::optional<std::string>& recordName = std::nullopt);

  // The service commands sent whose word is `word` (the softphone page sends
  // its own "ping" as it opens).
  std::vector<std::string> CommandsSent(const std::string& word) const;

  // Aborts every worker and waits for it to end.
  static void JoinWorkers();

  kivola::test::FakeService service_;
};
