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
  // The protected form as stored, until UnprotectSavedPasswords reads it
  // back into userpass; empty once read (or for a row without one).
  std::string storedpass;
};

inline constexpr std::size_t kMaxSavedLogins = 50;

// The saved logins of the last load, in the order of the query.
extern std::vector<SavedLogin> g_savedLogins;

// Reads "userlogin" into g_savedLogins (at most kMaxSavedLogins rows; the
// rest are left in the table). A password of an older plain-text row is used
// as is; a protected one waits in storedpass, so that the read needs no
// decryption.
void ReadSavedLogins();

// True while a protected password read by ReadSavedLogins waits to be read
// back.
bool SavedPasswordsPending();

// Reads back every waiting password (loading the protection module if need
// be). One that cannot be read back counts as not saved.
void UnprotectSavedPasswords();

// Stores the row of `name`: with the name only, with name and password, or
// removes it, as the two check boxes say.
void StoreSavedLogin(const std::string& name, const std::string& password, bool saveName, bool savePassword);

// Removes the saved row and the call records of `name`.
void DeleteLoginInfo(const std::string& name);
