/*
 * Keeps the failure-box route in one atomic function pointer, so it can be set and read from
 * different threads; with no route set, failures go to the warning log.
 */
#include "session/statement_box.h"

#include <QtGlobal>
#include <atomic>

namespace {

std::atomic<StatementBox>& Route() {
  static std::atomic<StatementBox> route{nullptr};
  return route;
}

}  // namespace

StatementBox SetStatementBox(StatementBox box) { return Route().exchange(box); }

void ShowStatementBox(const QString& text, const QString& caption) {
  if (const StatementBox box = Route().load()) {
    box(text, caption);
    return;
  }
  qWarning("database: %s (%s)", qUtf8Printable(text), qUtf8Printable(caption));
}
