// What the user hears of a database file the program cannot use: one box,
// once the event loop runs, naming the file; the program goes on without it.
#pragma once

#include <QString>
#include <string>

// The box's text for the file named `fileName`.
QString DatabaseUnusableText(const std::string& fileName);

// Has the database report an unusable file in that box from now on.
void InstallDatabaseReport();
