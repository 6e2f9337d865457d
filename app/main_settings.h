// The settings the main window reads at start and writes at close: the record
// folder and switch (table "recordpath") and the two volumes (table "audio").
#pragma once

#include <QString>
#include <string>

// "*" stands for the "Record" folder under `currentDir`; any other folder is
// kept as stored.
std::string ResolveRecordFolder(const std::string& stored, const QString& currentDir);

// Reads "recordpath" into the session (the last row wins). A stored "*" is
// resolved, created when missing, and written back into row 1.
void LoadRecordSettings();

// Writes the session's speaker and microphone volumes into row 1 of "audio",
// when they were read from it at start.
void SaveVolumes();
