// A dialog's skin items as one table: the dialog's own item, then one row per
// control (id, kind, item name), skinned in the table's order.
#pragma once

#include <QWidget>
#include <span>

#include "platform/toolkit/dialog.h"
#include "platform/toolkit/skin.h"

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

// A dialog's title mark at its top right: `fromRight` pixels in from the
// dialog's right edge, `top` pixels down and as much shorter.
inline void PlaceTitleMark(CDialog& dialog, int markId, int fromRight, int top) {
  if (QWidget* mark = dialog.Item(markId)) {
    mark->setGeometry(dialog.width() - fromRight, top, mark->width(), mark->height() - top);
  }
}

}  // namespace platform
