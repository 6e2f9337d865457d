// What the user hears of a database file the program cannot use: one box,
// once the event loop runs, naming the file; the program goes on without it.
#pragma once

#include <QString>
#include <string>

// The box's text for the file named `fileName`.
QString DatabaseUnusableText(const std::string& fileName);

// Shows a failed statement's box; an empty caption is the boxes' default.
void ShowStatementInBox(const QString& text, const QString& caption);

// Has the database report an unusable file in that box, and a failed
// statement in its own, from now on.
void InstallDatabaseReport();
