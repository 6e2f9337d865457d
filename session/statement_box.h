// Where a failed statement's box goes. This floor knows no window: the top
// floor sets the route at start; with none set, the failure is logged.
#pragma once

#include <QString>

// Shows `text` under `caption`; an empty caption is the boxes' own default.
// Called on the thread that ran the statement.
using StatementBox = void (*)(const QString& text, const QString& caption);

// Sets the route (null for none); returns the one it replaced.
StatementBox SetStatementBox(StatementBox box);

void ShowStatementBox(const QString& text, const QString& caption = {});
