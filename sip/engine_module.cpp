// The liblinphone backend is a module of the program (kivola_sip_linphone.so):
// the program loads it after its first frame.
#include "platform/core/program_module.h"
#include "sip/engine.h"

namespace sip {
namespace {

using EntryPoint = Engine* (*)(int interfaceVersion);

platform::ProgramModule& Module() {
  static platform::ProgramModule module(KIVOLA_SIP_MODULE_NAME, "kivola_sip_create_engine");
  return module;
}

}  // namespace

void Engine::LoadInBackground(std::function<void()> loaded) { Module().LoadInBackground(std::move(loaded)); }

std::unique_ptr<Engine> Engine::Create() {
  const auto entry = reinterpret_cast<EntryPoint>(Module().Entry());
  return entry ? std::unique_ptr<Engine>(entry(kEngineInterfaceVersion)) : nullptr;
}

}  // namespace sip
