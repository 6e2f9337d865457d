// Skinning a page's controls from one table: each row names a control, its
// kind and its skin item, in the order the page skins them.
#pragma once

#include <span>

#include "platform/dialog.h"
#include "platform/skin.h"

struct SkinItem {
  int id;
  int kind;
  const char* item;
};

inline void ApplySkinItems(platform::CDialog& dialog, std::span<const SkinItem> items) {
  for (const SkinItem& skin : items) platform::dsSkinWindow(dialog.Item(skin.id), skin.kind, skin.item, 0);
}
