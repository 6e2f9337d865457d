// What the softphone page and the three-way pad share about their key pads:
// a key's sound and typing into the number box at the caret.
#pragma once

#include <QString>

#include "platform/toolkit/dialog.h"

class QComboBox;

// Skins the pad's number box (1000), its twelve keys (1001 to 1012) and its
// call, clear and hang-up buttons (1013 to 1015), which both pads number so.
void SkinDialPad(platform::CDialog& pad);

// The WAVE resource of a key "0"-"9", "*" or "#".
int KeySound(char key);
// A key of a pad pressed: typed into the box, heard, and sent as DTMF on
// `callId` when that call exists (-1: none).
void PressDialKey(QComboBox* box, char key, int callId);
void PressBackspace(QComboBox* box);

// The message-map row of a pad's key: a click presses it on the pad.
template <class Pad>
platform::MessageMapEntry DialKeyEntry(int controlId, char key) {
  return {platform::Command(controlId, platform::Notify::Clicked), [key](platform::CDialog& dialog) {
            static_cast<Pad&>(dialog).OnBnClickedKey(key);
            return 0L;
          }};
}
