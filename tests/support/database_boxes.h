// The program's own database reporter, as the login window installs it,
// while this lives: the database's failures show their boxes (which a
// RecordingMessageBoxes sees), and none goes by unseen in a test that has no
// login window.
#pragma once

#include "app/database_report.h"
#include "session/database.h"

namespace kivola::test {

class DatabaseBoxes {
 public:
  DatabaseBoxes() : previous_(InstallDatabaseReport()) {}
  ~DatabaseBoxes() { SetDatabaseReporter(previous_); }
  DatabaseBoxes(const DatabaseBoxes&) = delete;
  DatabaseBoxes& operator=(const DatabaseBoxes&) = delete;

 private:
  DatabaseReporter* const previous_;
};

}  // namespace kivola::test
