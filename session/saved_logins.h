// Saved logins: the rows of table "userlogin", with their passwords kept
// protected on disk and plain only in memory.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct SavedLogin {
  std::string username;
  std::string id;
  std::string userpass;  // plain, after unprotecting; empty when not saved
  std::string saveuser;
  std::string savepass;
  std::string defaultuser;
};

inline constexpr std::size_t kMaxSavedLogins = 50;

// The saved logins of the last load, in the order of the query.
extern std::vector<SavedLogin> g_savedLogins;

// Reads "userlogin" into g_savedLogins (at most kMaxSavedLogins rows; the
// rest are left in the table). A protected password that cannot be read back
// counts as not saved; a password of an older plain-text row is used as is.
void ReadSavedLogins();

// Stores the row of `name`: with the name only, with name and password, or
// removes it, as the two check boxes say.
void StoreSavedLogin(const std::string& name, const std::string& password, bool saveName, bool savePassword);

// Removes the saved row and the call records of `name`.
void DeleteLoginInfo(const std::string& name);
