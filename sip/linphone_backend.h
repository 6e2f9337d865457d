// The liblinphone engine itself, for what links the backend directly (the
// module's entry point and the engine's own tests).
#pragma once

#include <memory>

#include "sip/engine.h"

namespace sip {

std::unique_ptr<Engine> CreateLinphoneEngine();

}  // namespace sip
