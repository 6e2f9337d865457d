// What the softphone page and the three-way pad share about their key pads:
// a key's sound, typing into the number box at the caret, and the talking
// time shown while a call runs.
#pragma once

#include <QString>
#include <cstdint>

class QComboBox;

namespace platform {
struct MessageMapEntry;
}

// The WAVE resource of a key "0"-"9", "*" or "#".
int KeySound(char key);
// Types the key into the box's edit at the caret after the current event,
// as a key the user pressed would be.
void TypeIntoNumberBox(QComboBox* box, char key);
void BackspaceNumberBox(QComboBox* box);
// "HH:MM:SS" since `start` (seconds since the epoch), the hours within a day.
QString ElapsedClock(std::int64_t start);
