// The one symbol the engine module exports: the program's loader finds it by
// name and owns the engine it returns.
#include "sip/engine_module.h"
#include "sip/linphone_backend.h"

sip::Engine* kivola_sip_create_engine(int interfaceVersion) {
  // A module left from another build of the program would not match.
  if (interfaceVersion != sip::kEngineInterfaceVersion) return nullptr;
  return sip::CreateLinphoneEngine().release();
}
