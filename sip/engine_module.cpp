// Loading the liblinphone backend. The module is looked for beside the
// program (the build tree) and in ../lib/kivola (an installed tree), both
// found from the program's own path: never by bare name, so neither the
// library search path nor the working folder can slip another one in.
#include <dlfcn.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "sip/engine.h"

namespace sip {
namespace {

using EntryPoint = Engine* (*)(int interfaceVersion);

std::vector<std::filesystem::path> ModuleCandidates() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const std::filesystem::path folder = program.parent_path();
  return {folder / KIVOLA_SIP_MODULE_NAME, folder.parent_path() / "lib" / "kivola" / KIVOLA_SIP_MODULE_NAME};
}

// The one load of the process. The module stays loaded until the process
// ends: engines it made may live until then.
class ModuleLoader {
 public:
  ~ModuleLoader() {
    if (worker_.joinable()) worker_.join();
  }

  void LoadInBackground(std::function<void()> loaded) {
    {
      const std::lock_guard lock(mutex_);
      if (!started_) {
        started_ = true;
        worker_ = std::thread([this] { Load(); });
      }
      if (!done_) {
        waiting_.push_back(std::move(loaded));
        return;
      }
    }
    Post(std::move(loaded));
  }

  EntryPoint Entry() {
    bool loadHere = false;
    {
      std::unique_lock lock(mutex_);
      if (!started_) {
        started_ = true;
        loadHere = true;
      } else {
        done_changed_.wait(lock, [this] { return done_; });
      }
    }
    if (loadHere) Load();
    const std::lock_guard lock(mutex_);
    return entry_;
  }

 private:
  void Load() {
    EntryPoint entry = nullptr;
    std::string failure = "no module " KIVOLA_SIP_MODULE_NAME " beside the program";
    for (const std::filesystem::path& candidate : ModuleCandidates()) {
      std::error_code error;
      if (!std::filesystem::exists(candidate, error)) continue;
      void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle) {
        const char* reason = dlerror();
        failure = reason ? reason : candidate.string();
        break;
      }
      entry = reinterpret_cast<EntryPoint>(dlsym(handle, "kivola_sip_create_engine"));
      if (!entry) failure = candidate.string() + " is not the program's SIP engine";
      break;
    }
    // An error of the installation, which the user can mend: said once.
    if (!entry) std::fprintf(stderr, "kivola: the SIP engine cannot be loaded: %s\n", failure.c_str());
    std::vector<std::function<void()>> waiting;
    {
      const std::lock_guard lock(mutex_);
      entry_ = entry;
      done_ = true;
      waiting.swap(waiting_);
    }
    done_changed_.notify_all();
    for (std::function<void()>& loaded : waiting) Post(std::move(loaded));
  }

  static void Post(std::function<void()> loaded) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(app, std::move(loaded), Qt::QueuedConnection);
    }
  }

  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool started_ = false;
  bool done_ = false;
  EntryPoint entry_ = nullptr;
  std::vector<std::function<void()>> waiting_;
  std::thread worker_;
};

ModuleLoader& Loader() {
  static ModuleLoader loader;
  return loader;
}

}  // namespace

void Engine::LoadInBackground(std::function<void()> loaded) { Loader().LoadInBackground(std::move(loaded)); }

std::unique_ptr<Engine> Engine::Create() {
  const EntryPoint entry = Loader().Entry();
  return entry ? std::unique_ptr<Engine>(entry(kEngineInterfaceVersion)) : nullptr;
}

}  // namespace sip
