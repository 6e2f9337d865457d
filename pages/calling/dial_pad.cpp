/*
 * Implements the pad helpers that the softphone and three-way pads share: skinning from a fixed
 * table of control ids, choosing a key's WAVE resource, and pressing keys. A press queues the edit
 * change on the box's line edit, plays the key's sound and, when a call id is given, sends the key
 * as DTMF through the SIP agent.
 */
#include "pages/calling/dial_pad.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMetaObject>

#include "platform/toolkit/skin_items.h"
#include "platform/sound/sound.h"
#include "resources/resource.h"
#include "session/sip_agent.h"

namespace {

// Pairs each control id with its skin class and skin name. SkinControlItems applies every row to
// the pad.
constexpr platform::SkinItem kPadSkins[] = {
    {1000, platform::SKIN_COMBOBOX, "combobox"},
    {1001, platform::SKIN_BUTTON, "button_key01"},
    {1002, platform::SKIN_BUTTON, "button_key02"},
    {1003, platform::SKIN_BUTTON, "button_key03"},
    {1004, platform::SKIN_BUTTON, "button_key04"},
    {1005, platform::SKIN_BUTTON, "button_key05"},
    {1006, platform::SKIN_BUTTON, "button_key06"},
    {1007, platform::SKIN_BUTTON, "button_key07"},
    {1008, platform::SKIN_BUTTON, "button_key08"},
    {1009, platform::SKIN_BUTTON, "button_key09"},
    {1010, platform::SKIN_BUTTON, "button_key10"},  // "*"
    {1011, platform::SKIN_BUTTON, "button_key12"},  // "0"
    {1012, platform::SKIN_BUTTON, "button_key11"},  // "#"
    {1013, platform::SKIN_BUTTON, "button_call"},
    {1014, platform::SKIN_BUTTON, "button_c"},
    {1015, platform::SKIN_BUTTON, "button_hangup"},
};

}  // namespace

void SkinDialPad(platform::CDialog& pad) { platform::SkinControlItems(pad, kPadSkins); }

int KeySound(char key) {
  // Digits index from IDR_WAVE_KEY0, so '7' gives IDR_WAVE_KEY0 + 7. The ten digit sounds are
  // taken to be consecutive.
  if (key >= '0' && key <= '9') return IDR_WAVE_KEY0 + (key - '0');
  // Any key that is not a digit or '*' gets the pound sound.
  return key == '*' ? IDR_WAVE_KEYSTAR : IDR_WAVE_KEYPOUND;
}

namespace {

// Types the key into the box's edit at the caret after the current event,
// as a key the user pressed would be.
void TypeIntoNumberBox(QComboBox* box, char key) {
  // A box without a line edit takes no typed key, but PressDialKey still plays the sound and sends
  // the DTMF.
  if (!box || !box->lineEdit()) return;
  QLineEdit* edit = box->lineEdit();
  const QString text(QChar::fromLatin1(key));
  // Queued, the insertion runs after the current click event ends, at wherever the caret then is.
  QMetaObject::invokeMethod(edit, [edit, text] { edit->insert(text); }, Qt::QueuedConnection);
}

void BackspaceNumberBox(QComboBox* box) {
  if (!box || !box->lineEdit()) return;
  QLineEdit* edit = box->lineEdit();
  QMetaObject::invokeMethod(edit, [edit] { edit->backspace(); }, Qt::QueuedConnection);
}

}  // namespace

void PressDialKey(QComboBox* box, char key, int callId) {
  TypeIntoNumberBox(box, key);
  platform::PlaySound(KeySound(key));
  // -1 means no call, so the key is only typed and heard.
  if (callId == -1) return;
  // Without a SIP agent, no DTMF is sent.
  if (sip::Engine* engine = SipAgent()) engine->SendDtmf(callId, std::string(1, key));
}

void PressBackspace(QComboBox* box) {
  BackspaceNumberBox(box);
  platform::PlaySound(IDR_WAVE_BACKSPACE);
}
