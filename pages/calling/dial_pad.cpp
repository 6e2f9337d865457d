#include "pages/calling/dial_pad.h"

#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QMetaObject>
#include <algorithm>

#include "platform/skin.h"
#include "platform/sound.h"
#include "resources/resource.h"
#include "session/sip_agent.h"

namespace {

struct PadSkin {
  int id;
  int kind;
  const char* item;
};

constexpr PadSkin kPadSkins[] = {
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

void SkinDialPad(platform::CDialog& pad) {
  for (const PadSkin& skin : kPadSkins) platform::dsSkinWindow(pad.Item(skin.id), skin.kind, skin.item, 0);
}

int KeySound(char key) {
  if (key >= '0' && key <= '9') return IDR_WAVE_KEY0 + (key - '0');
  return key == '*' ? IDR_WAVE_KEYSTAR : IDR_WAVE_KEYPOUND;
}

void TypeIntoNumberBox(QComboBox* box, char key) {
  if (!box || !box->lineEdit()) return;
  QLineEdit* edit = box->lineEdit();
  const QString text(QChar::fromLatin1(key));
  QMetaObject::invokeMethod(edit, [edit, text] { edit->insert(text); }, Qt::QueuedConnection);
}

void BackspaceNumberBox(QComboBox* box) {
  if (!box || !box->lineEdit()) return;
  QLineEdit* edit = box->lineEdit();
  QMetaObject::invokeMethod(edit, [edit] { edit->backspace(); }, Qt::QueuedConnection);
}

QString ElapsedClock(std::int64_t start) {
  const std::int64_t elapsed = std::max<std::int64_t>(0, QDateTime::currentSecsSinceEpoch() - start);
  const auto hours = static_cast<int>((elapsed / 3600) % 24);
  const auto minutes = static_cast<int>((elapsed / 60) % 60);
  const auto seconds = static_cast<int>(elapsed % 60);
  return QStringLiteral("%1:%2:%3")
      .arg(hours, 2, 10, QLatin1Char('0'))
      .arg(minutes, 2, 10, QLatin1Char('0'))
      .arg(seconds, 2, 10, QLatin1Char('0'));
}

void PressDialKey(QComboBox* box, char key, int callId) {
  TypeIntoNumberBox(box, key);
  platform::PlaySound(KeySound(key));
  if (callId == -1) return;
  if (sip::Engine* engine = SipAgent()) engine->SendDtmf(callId, std::string(1, key));
}

void PressBackspace(QComboBox* box) {
  BackspaceNumberBox(box);
  platform::PlaySound(IDR_WAVE_BACKSPACE);
}
