/*
 * Steps the advert line's text, and finds the address paired with a shown text.
 */
#include "app/adverts.h"

AdvertTick RotateAdvert(const AdvertItems& items, int index) {
  // Any index outside 1 to 5 restarts at 1. For example, 6 after text 5 shows text 1 and returns
  // 2.
  if (index > kAdvertTexts || index < 1) index = 1;
  return {items[static_cast<std::size_t>(index)], index + 1};
}

std::optional<std::string> AdvertAddress(const AdvertItems& items, const std::string& shown) {
  for (std::size_t i = 1; i <= kAdvertTexts; ++i) {
    if (items[i] == shown) return items[i + kAdvertTexts];
  }
  return std::nullopt;
}
