// The USB handset on the softphone page: its keys do what the page's own
// buttons do. Reports arrive on the GUI thread and are handled at once.
#include <QComboBox>

#include "pages/calling/main_phone.h"
#include "platform/core/gui_thread.h"
#include "platform/sound/handset.h"

namespace {

using Action = void (*)(CMainPhone&);

struct HandsetKey {
  int key;
  Action action;
};

template <char Key>
void TypeKey(CMainPhone& page) {
  page.OnBnClickedKey(Key);
}

void EmptyNumberBox(CMainPhone& page) {
  if (QComboBox* box = page.NumberBox()) box->setEditText(QString());
}

constexpr HandsetKey kHandsetKeys[] = {
    {platform::kHandsetHangUp, [](CMainPhone& page) { page.OnBnClickedHangup(); }},
    {platform::kHandsetKey0, TypeKey<'0'>},
    {platform::kHandsetKey0 + 1, TypeKey<'1'>},
    {platform::kHandsetKey0 + 2, TypeKey<'2'>},
    {platform::kHandsetKey0 + 3, TypeKey<'3'>},
    {platform::kHandsetKey0 + 4, TypeKey<'4'>},
    {platform::kHandsetKey0 + 5, TypeKey<'5'>},
    {platform::kHandsetKey0 + 6, TypeKey<'6'>},
    {platform::kHandsetKey0 + 7, TypeKey<'7'>},
    {platform::kHandsetKey0 + 8, TypeKey<'8'>},
    {platform::kHandsetKey0 + 9, TypeKey<'9'>},
    {platform::kHandsetKeyStar, TypeKey<'*'>},
    {platform::kHandsetKeyPound, TypeKey<'#'>},
    {platform::kHandsetClear, EmptyNumberBox},
    {platform::kHandsetCall, [](CMainPhone& page) { page.OnBnClickedCall(); }},
};

}  // namespace

void CMainPhone::OpenHandset() {
  // A handset may report from a thread of its own: each key is handed to the
  // GUI thread, where the page acts on it.
  m_handset = platform::OpenHandset([this](int kind, int key) {
    platform::PostToGui(this, [this, kind, key] { OnHandsetMessage(kind, key); });
  });
}

void CMainPhone::OnHandsetMessage(int kind, int key) {
  if (kind != platform::kHandsetKeyEvent) return;
  for (const HandsetKey& entry : kHandsetKeys) {
    if (entry.key == key) {
      entry.action(*this);
      return;
    }
  }
}
