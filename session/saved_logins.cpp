#include "session/saved_logins.h"

#include <algorithm>

#include "platform/core/data_protection.h"
#include "session/call_records.h"
#include "session/database.h"

std::vector<SavedLogin> g_savedLogins;

namespace {

// An older row holds its password in plain text; a protected one waits for
// UnprotectSavedPasswords.
void ReadPassword(std::string stored, SavedLogin& row) {
  if (platform::IsProtected(stored)) {
    row.storedpass = std::move(stored);
  } else {
    row.userpass = std::move(stored);
  }
}

bool DeleteRowsOf(const std::string& name) { return g_db.ExecuteSql("DELETE FROM userlogin WHERE username=?", {name}); }

}  // namespace

bool SavedPasswordsPending() {
  return std::any_of(g_savedLogins.begin(), g_savedLogins.end(),
                     [](const SavedLogin& row) { return !row.storedpass.empty(); });
}

// A protected value that no longer decrypts (another user's key, a damaged
// row, no protection module) counts as not saved.
void UnprotectSavedPasswords() {
  for (SavedLogin& row : g_savedLogins) {
    if (row.storedpass.empty()) continue;
    if (auto plain = platform::Unprotect(row.storedpass)) {
      row.userpass = std::move(*plain);
    } else {
      row.userpass.clear();
      row.savepass = "0";
    }
    row.storedpass.clear();
  }
}

void ReadSavedLogins() {
  g_savedLogins.clear();
  const auto query = g_db.Prepare("SELECT * FROM userlogin");
  while (query->NextRow()) {
    if (g_savedLogins.size() == kMaxSavedLogins) continue;  // read to the end: the reader resets
    SavedLogin row;
    row.id = query->ColumnText(0);
    row.username = query->ColumnText(1);
    row.saveuser = query->ColumnText(3);
    row.savepass = query->ColumnText(4);
    row.defaultuser = query->ColumnText(5);
    if (row.savepass == "1") ReadPassword(query->ColumnText(2), row);
    g_savedLogins.push_back(std::move(row));
  }
}

// Each store and each delete is one transaction: a run killed halfway
// leaves the rows as they were, never without the login or its default.
void StoreSavedLogin(const std::string& name, const std::string& password, bool saveName, bool savePassword) {
  if (!saveName) {
    DeleteRowsOf(name);
    return;
  }
  std::string stored(kUnsavedUserPass);
  bool passwordSaved = false;
  if (savePassword) {
    // Never store the password in the clear: without protection it is not saved.
    if (auto protectedPassword = platform::Protect(password)) {
      stored = std::move(*protectedPassword);
      passwordSaved = true;
    }
  }
  CDbTransaction transaction(g_db);
  if (!transaction.Begun()) return;
  if (DeleteRowsOf(name) && g_db.ExecuteSql("update userlogin set defaultuser='0'") &&
      g_db.ExecuteSql("INSERT INTO userlogin(username,userpass,saveuser,savepass,defaultuser) "
                      "VALUES(?,?,'1',?,'1')",
                      {name, stored, std::string(passwordSaved ? "1" : "0")})) {
    transaction.Commit();
  }
}

void DeleteLoginInfo(const std::string& name) {
  CDbTransaction transaction(g_db);
  if (!transaction.Begun()) return;
  if (DeleteRowsOf(name) && DeleteCallRecords(g_db, name)) {
    transaction.Commit();
  }
}
