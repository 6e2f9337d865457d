// The C callbacks liblinphone calls, forwarded to the engine object.
#pragma once

#include "sip/linphone_ptr.h"

namespace sip {

class LinphoneEngine;

CoreCbsPtr MakeCoreCallbacks(LinphoneFactory* factory, LinphoneEngine* engine);

// Routes liblinphone's log (all its domains, media threads included) through
// LogGate at warning level. Process-wide; installing twice is harmless.
void InstallLogHandler();

}  // namespace sip
