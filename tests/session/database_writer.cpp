// Writes db.s3db in the working folder until it is killed, for the tests that
// kill it at random points. Says "ready" on standard output once it writes.
//   database_writer create   makes the file, closes and removes it, over and over
//   database_writer logins   saves and deletes logins, over and over
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "session/database.h"
#include "session/saved_logins.h"

namespace {

void SayReady() {
  std::printf("ready\n");
  std::fflush(stdout);
}

[[noreturn]] void CreateForever() {
  SayReady();
  for (;;) {
    g_db.Open("db.s3db");
    g_db.Close();
    std::filesystem::remove("db.s3db");
  }
}

// "alice" and "bob" are saved in turn, so each save moves the default;
// "carol" is deleted with her call records and comes back with one.
[[noreturn]] void LoginsForever() {
  g_db.Open("db.s3db");
  SayReady();
  for (;;) {
    StoreSavedLogin("alice", "", true, false);
    StoreSavedLogin("bob", "", true, false);
    DeleteLoginInfo("carol");
    CDbTransaction comeBack(g_db);
    StoreSavedLogin("carol", "", true, false);
    g_db.ExecuteSql("INSERT INTO usercdr(callphone,username) VALUES('1','carol')");
    comeBack.Commit();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "create") == 0) CreateForever();
  if (argc > 1 && std::strcmp(argv[1], "logins") == 0) LoginsForever();
  return 2;
}
