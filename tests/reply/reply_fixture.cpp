/*
 * Resets the shared state around each test. SetUp clears the run records and puts the session's
 * channel flag back to "00". TearDown first drains work the handlers queued, so nothing spills
 * into the next test.
 */
#include "tests/reply/reply_fixture.h"

#include <QCoreApplication>

#include "app/run_records.h"
#include "session/session_state.h"

void ReplyTest::SetUp() {
  ResetRunRecords();
  g_session.channelFlag = "00";
}

void ReplyTest::TearDown() {
  RunQueued();
  ResetRunRecords();
}

void ReplyTest::RunQueued() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

std::vector<int> ReplyTest::SoundIds() const {
  std::vector<int> ids;
  for (const auto& played : sounds_.played) ids.push_back(played.id);
  return ids;
}

std::string ReplyTest::Text(const platform::CDialog& window, int id) {
  return window.ItemText(id).toStdString();
}
