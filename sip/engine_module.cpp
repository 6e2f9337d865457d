// The liblinphone backend is a module of the program (kivola_sip_linphone.so):
// the program loads it after its first frame.
#include "sip/engine_module.h"

#include "platform/core/program_module.h"

namespace sip {
namespace {

platform::ProgramModule& Module() {
  static platform::ProgramModule module(kEngineModule, kEngineEntry);
  return module;
}

}  // namespace

void Engine::LoadInBackground(std::function<void()> loaded) { Module().LoadInBackground(std::move(loaded)); }

std::unique_ptr<Engine> Engine::Create() {
  const auto entry = reinterpret_cast<EngineEntry>(Module().Entry());
  if (!entry) return nullptr;
  std::unique_ptr<Engine> engine(entry(kEngineInterfaceVersion));
  if (!engine) Module().Refuse();
  return engine;
}

}  // namespace sip
