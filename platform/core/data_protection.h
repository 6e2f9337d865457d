// Protection of saved passwords: AES-256-GCM with a random key of the user's
// own, kept in a file only the user can read. The stored form is text with a
// prefix, so it fits a text column and is told apart from an old plain-text
// password. The cipher lives in a module of its own (data_protection_module.h),
// loaded on the first Protect or Unprotect, or ahead of it in the background.
// Without the module nothing can be protected or read back; that is said once
// on standard error.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view kProtectedPrefix = "kvp1:";

// Encrypts `plain`; nullopt when the key cannot be read or made.
std::optional<std::string> Protect(std::string_view plain);

// Decrypts what Protect made; nullopt for anything tampered with, made with
// another key, or not protected at all.
std::optional<std::string> Unprotect(std::string_view stored);

// True when `stored` has the protected form (it may still fail to decrypt).
inline bool IsProtected(std::string_view stored) { return stored.starts_with(kProtectedPrefix); }

// Where the key lives: the user's configuration folder, "kivola/data.key".
std::string ProtectionKeyPath();

// Loads the module on a thread of its own; `loaded` then runs on the GUI
// thread, whether the load worked or not.
void LoadDataProtectionInBackground(std::function<void()> loaded);

}  // namespace platform
