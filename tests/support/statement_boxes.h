// A failed statement's box shown as the program shows it (app's route), so
// that a test's RecordingMessageBoxes sees it; the route before is put back.
#pragma once

#include "app/database_report.h"
#include "session/statement_box.h"

class StatementBoxes {
 public:
  StatementBoxes() : previous_(SetStatementBox(&ShowStatementInBox)) {}
  ~StatementBoxes() { SetStatementBox(previous_); }
  StatementBoxes(const StatementBoxes&) = delete;
  StatementBoxes& operator=(const StatementBoxes&) = delete;

 private:
  StatementBox previous_;
};
