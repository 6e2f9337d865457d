// The data protection module's entry (kivola_data_protection.so): AES-256-GCM
// on OpenSSL, whose libcrypto alone would cost every start some milliseconds
// in the dynamic linker, so the program loads it only once a password is to
// be read or saved. The loader (data_protection.cpp) and the module
// (data_protection_openssl.cpp) both see this one declaration, so a change on
// one side alone does not build.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr const char* kDataProtectionModule = "kivola_data_protection.so";
inline constexpr const char* kDataProtectionEntry = "kivola_data_protection";
// Changes whenever DataProtectionCalls does.
inline constexpr int kDataProtectionInterfaceVersion = 1;

// Protect and Unprotect as data_protection.h promises them, with the key in
// the file at `keyPath`.
struct DataProtectionCalls {
  std::optional<std::string> (*protect)(const std::string& keyPath, std::string_view plain);
  std::optional<std::string> (*unprotect)(const std::string& keyPath, std::string_view stored);
};

}  // namespace platform

// The module's calls for a caller built on `interfaceVersion`; nullptr for
// another version.
extern "C" __attribute__((visibility("default"))) const platform::DataProtectionCalls* kivola_data_protection(
    int interfaceVersion);

namespace platform {

using DataProtectionEntry = decltype(&kivola_data_protection);

}  // namespace platform
