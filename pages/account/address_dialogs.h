// The address book's two modal dialogs, add-contact (CAddressAdd, dialog
// 163) and find (CAddressFind, dialog 164). The page runs them through
// these two calls; the dialogs themselves are built on their own, and
// until they are, the calls return at once as if closed unused. The add
// dialog inserts and sends its contact with AddContact
// (pages/account/address_requests.h); the find dialog stores what was
// typed, as typed, in g_addressSearchText.
#pragma once

#include <functional>
#include <optional>
#include <string>

class QWidget;

void RunAddressAddDialog(QWidget* owner);
void RunAddressFindDialog(QWidget* owner);

// Test seam: while one exists, the calls run these instead. `findText`
// unset is the find dialog closed without its button.
class ScriptedAddressDialogs {
 public:
  ScriptedAddressDialogs();
  ~ScriptedAddressDialogs();
  ScriptedAddressDialogs(const ScriptedAddressDialogs&) = delete;
  ScriptedAddressDialogs& operator=(const ScriptedAddressDialogs&) = delete;

  std::function<void()> add;
  std::optional<std::string> findText;
  int addRuns = 0;
  int findRuns = 0;

 private:
  ScriptedAddressDialogs* previous_;
};
