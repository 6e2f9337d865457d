#include "platform/core/data_protection.h"

#include <QStandardPaths>
#include <cstdio>

#include "platform/core/data_protection_module.h"
#include "platform/core/program_module.h"

namespace platform {
namespace {

ProgramModule& DataProtectionModule() {
  static ProgramModule module(kDataProtectionModule, kDataProtectionEntry);
  return module;
}

// The module's calls, asked for once; nullptr when it is missing or of
// another build, which the user hears of once.
const DataProtectionCalls* Calls() {
  static const DataProtectionCalls* const calls = []() -> const DataProtectionCalls* {
    const auto entry = reinterpret_cast<DataProtectionEntry>(DataProtectionModule().Entry());
    const DataProtectionCalls* const own = entry ? entry(kDataProtectionInterfaceVersion) : nullptr;
    if (entry && !own) DataProtectionModule().Refuse();
    if (!own) std::fputs("KIVOLA: 没有密码保护模块, 保存的密码不能读出, 也不会保存。\n", stderr);
    return own;
  }();
  return calls;
}

}  // namespace

std::string ProtectionKeyPath() {
  return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/kivola/data.key").toStdString();
}

std::optional<std::string> Protect(std::string_view plain) {
  const DataProtectionCalls* const calls = Calls();
  if (!calls) return std::nullopt;
  return calls->protect(ProtectionKeyPath(), plain);
}

std::optional<std::string> Unprotect(std::string_view stored) {
  // Nothing else can be ours: no need to load the module for it.
  if (!IsProtected(stored)) return std::nullopt;
  const DataProtectionCalls* const calls = Calls();
  if (!calls) return std::nullopt;
  return calls->unprotect(ProtectionKeyPath(), stored);
}

void LoadDataProtectionInBackground(std::function<void()> loaded) {
  DataProtectionModule().LoadInBackground(std::move(loaded));
}

}  // namespace platform
