/*
 * Loads a named shared library once per process and hands out one exported symbol from it. Entry
 * loads on the calling thread when no load has started, else waits on done_ for the one under way;
 * LoadInBackground starts Load on worker_ and queues its callback in waiting_. Load publishes
 * entry_, sets loaded_ and posts the queued callbacks; Refuse later clears entry_.
 */
#include "platform/core/program_module.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace platform {
namespace {

std::vector<std::filesystem::path> Candidates(const std::string& fileName) {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const std::filesystem::path folder = program.parent_path();
  return {folder / fileName, folder.parent_path() / "lib" / "kivola" / fileName};
}

void PostToApplication(std::function<void()> work) {
  if (QCoreApplication* app = QCoreApplication::instance()) {
    // With no application object the work is dropped and never runs.
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
  }
}

}  // namespace

ProgramModule::ProgramModule(std::string fileName, std::string entryName)
    : fileName_(std::move(fileName)), entryName_(std::move(entryName)) {}

// Joins a background load so that it never runs on a destroyed object.
ProgramModule::~ProgramModule() {
  if (worker_.joinable()) worker_.join();
}

void* ProgramModule::Entry() {
  bool loadHere = false;
  {
    std::unique_lock lock(mutex_);
    if (!started_) {
      started_ = true;
      loadHere = true;
    } else {
      done_.wait(lock, [this] { return loaded_; });
    }
  }
  if (loadHere) Load();
  const std::lock_guard lock(mutex_);
  return entry_;
}

void ProgramModule::LoadInBackground(std::function<void()> loaded) {
  {
    const std::lock_guard lock(mutex_);
    if (!loaded_) {
      waiting_.push_back(std::move(loaded));
      if (!started_) {
        started_ = true;
        worker_ = std::thread([this] { Load(); });
      }
      return;
    }
  }
  PostToApplication(std::move(loaded));
}

void ProgramModule::Refuse() {
  const std::lock_guard lock(mutex_);
  if (!entry_) return;
  entry_ = nullptr;
  std::fprintf(stderr, "kivola: %s cannot be loaded: it belongs to another build of the program\n",
               fileName_.c_str());
}

void ProgramModule::Load() {
  void* entry = nullptr;
  std::string failure = "no " + fileName_ + " beside the program";
  for (const std::filesystem::path& candidate : Candidates(fileName_)) {
    std::error_code error;
    if (!std::filesystem::exists(candidate, error)) continue;
    // Only the first candidate that exists is tried, whether it opens or not; RTLD_NOW makes a
    // missing dependency fail here, and the handle is never closed, so the symbol stays valid.
    void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* reason = dlerror();
      failure = reason ? reason : candidate.string();
      break;
    }
    entry = dlsym(handle, entryName_.c_str());
    if (!entry) failure = candidate.string() + " is not this program's module";
    break;
  }
  if (!entry) std::fprintf(stderr, "kivola: %s cannot be loaded: %s\n", fileName_.c_str(), failure.c_str());
  std::vector<std::function<void()>> waiting;
  {
    const std::lock_guard lock(mutex_);
    entry_ = entry;
    loaded_ = true;
    // The callbacks are posted after the lock is released; one queued later sees loaded_ and is
    // posted directly.
    waiting.swap(waiting_);
  }
  done_.notify_all();
  for (std::function<void()>& loaded : waiting) PostToApplication(std::move(loaded));
}

}  // namespace platform
