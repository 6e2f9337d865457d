// What the user hears of the database's failures: a failed statement's box,
// and one box, once the event loop runs, for a file the program cannot use
// (the program goes on without it).
#pragma once

#include <QString>
#include <string>

// The box's text for the file named `fileName`.
QString DatabaseUnusableText(const std::string& fileName);

class DatabaseReporter;

// Has the database report its failures in boxes from now on; returns the
// reporter it replaced.
DatabaseReporter* InstallDatabaseReport();
