// The advert line: texts 1 to 5 of the service's advert items shown in turn,
// and the web address that belongs to the text shown.
#pragma once

#include <array>
#include <optional>
#include <string>

// Items 1 to 10 (0 unused): text i belongs to address i + 5.
using AdvertItems = std::array<std::string, 11>;

inline constexpr int kAdvertTexts = 5;

struct AdvertTick {
  std::string text;  // the line's new text
  int nextIndex;     // the text number for the tick after
};

// One rotation step from `index` (1 after start; 6 wraps to 1).
AdvertTick RotateAdvert(const AdvertItems& items, int index);

// The address of the first text among 1 to 5 equal to `shown`, byte for byte.
std::optional<std::string> AdvertAddress(const AdvertItems& items, const std::string& shown);
