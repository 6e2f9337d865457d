// One test's run of the program: a fresh working folder made current, the
// shared records reset, the database's boxes installed and a recording SIP
// engine in place of the real one.
// The destructor undoes it all: agent, engine, databases, records, folder.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include "tests/support/fake_engine.h"

class TestRun {
 public:
  TestRun();
  ~TestRun();
  TestRun(const TestRun&) = delete;
  TestRun& operator=(const TestRun&) = delete;

  bool Valid() const { return folder_.isValid(); }
  QString Folder() const { return folder_.path(); }
  QString FilePath(const QString& name) const { return folder_.filePath(name); }
  // The engine in place, until a test puts the real one back.
  FakeEngine& Engine() { return *engine_; }

 private:
  QTemporaryDir folder_;
  QString previousFolder_;
  FakeEngine* engine_ = nullptr;  // owned by the SIP agent
};
