// The engine module's entry (kivola_sip_linphone.so). The loader
// (engine_module.cpp) and the module (engine_entry.cpp) both see this one
// declaration, so a change on one side alone does not build.
#pragma once

#include "sip/engine.h"

namespace sip {

inline constexpr const char* kEngineModule = "kivola_sip_linphone.so";
inline constexpr const char* kEngineEntry = "kivola_sip_create_engine";

}  // namespace sip

// A new engine, which the caller owns, for a caller built on
// `interfaceVersion` (kEngineInterfaceVersion); nullptr for another version.
extern "C" __attribute__((visibility("default"))) sip::Engine* kivola_sip_create_engine(
    int interfaceVersion);

namespace sip {

using EngineEntry = decltype(&kivola_sip_create_engine);

}  // namespace sip
