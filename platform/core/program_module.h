// A module of this program: a shared library built with it that the program
// loads at run time, so that the many libraries it pulls in cost nothing at
// start. Found beside the program (the build tree) or in ../lib/kivola (an
// installed tree), both from the program's own path: never by bare name, so
// neither the library search path nor the working folder can slip another in.
// Loaded once per process, and never unloaded (what it made may live until
// the end). Safe from any thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class ProgramModule {
 public:
  // `fileName`, e.g. "kivola_sip_linphone.so"; `entryName`, the one symbol
  // the module exports.
  ProgramModule(std::string fileName, std::string entryName);
  ~ProgramModule();
  ProgramModule(const ProgramModule&) = delete;
  ProgramModule& operator=(const ProgramModule&) = delete;

  // The entry point, loading the module first if no load ran yet, waiting for
  // one under way; nullptr when it cannot be loaded (said once on standard
  // error: an installation fault the user can mend).
  void* Entry();
  // Loads it on a thread of its own; `loaded` then runs on the GUI thread,
  // whether the load worked or not (Entry tells). Soon when loaded already.
  void LoadInBackground(std::function<void()> loaded);
  // The entry refused the interface version it was called with: a module of
  // another build of the program. Said once on standard error; from now on
  // the module is as if missing (Entry gives nullptr).
  void Refuse();

 private:
  void Load();

  const std::string fileName_;
  const std::string entryName_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool started_ = false;
  bool loaded_ = false;
  void* entry_ = nullptr;
  std::vector<std::function<void()>> waiting_;
  std::thread worker_;
};

}  // namespace platform
