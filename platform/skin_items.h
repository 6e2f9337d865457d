// A dialog's skin items as one table: the dialog's own item, then one row per
// control (id, kind, item name), skinned in the table's order.
#pragma once

#include <span>

#include "platform/dialog.h"
#include "platform/skin.h"

namespace platform {

struct SkinItem {
  int id;
  int kind;
  const char* item;
};

inline void SkinControlItems(CDialog& dialog, std::span<const SkinItem> items) {
  for (const SkinItem& skin : items) dsSkinWindow(dialog.Item(skin.id), skin.kind, skin.item, 0);
}

inline void SkinDialogItems(CDialog& dialog, const char* dialogItem,
                            std::span<const SkinItem> items) {
  dsSkinWindow(&dialog, SKIN_DIALOG, dialogItem, 0);
  SkinControlItems(dialog, items);
}

}  // namespace platform
