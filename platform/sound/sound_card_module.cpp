// The sound card's module (kivola_sound_card.so): its entry.
#include "platform/sound/sound_card_module.h"

#include "platform/sound/sound_card_parts.h"

platform::SoundCard* kivola_sound_card(int interfaceVersion) {
  // A module left from another build of the program would not match.
  if (interfaceVersion != platform::kSoundCardInterfaceVersion) return nullptr;
  static platform::sound_card::ModuleSoundCard card;
  return &card;
}
