// The engine's configuration as liblinphone reads it. The core gets it from
// memory, so nothing is ever written to a file of the user's.
#pragma once

#include <string>

#include "sip/engine.h"

namespace sip {

std::string CoreConfigText(const EngineConfig& config);

}  // namespace sip
