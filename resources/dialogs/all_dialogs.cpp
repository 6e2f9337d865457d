/*
 * Gathers every dialog template into one static array built on the first call; its size, 18, must
 * match the entries listed, and the span returned views that array.
 */
#include <array>

#include "resources/dialogs/dialogs.h"

namespace resources {

std::span<const platform::DialogTemplate* const> AllDialogTemplates() {
  static const std::array<const platform::DialogTemplate*, 18> all = {
      &kDialog102, &kDialog129, &kDialog130, &kDialog131, &kDialog132,
      &kDialog133, &kDialog134, &kDialog135, &kDialog157, &kDialog160,
      &kDialog161, &kDialog162, &kDialog163, &kDialog164, &kDialog165, &kDialog166,
      &kDialog168, &kDialog170,
  };
  return all;
}

}  // namespace resources
