// A folder that holds only a few bytes, for what a full disk does to a
// recording while it is written. Where the test may mount (as root) it is a
// tmpfs of that size, which fills as any disk does; elsewhere every file the
// process writes is limited to that size (RLIMIT_FSIZE), which a recording
// meets the same way: its writes fail partway.
//
//   SmallFolder small(dir + "/Record", 12 * 1024);
//   ASSERT_TRUE(small.Ready()) << small.LastError();
//   { const auto full = small.Hold();  ... record ... }   // the limit holds here
#pragma once

#include <QString>

#include <sys/resource.h>

#include <cstddef>
#include <memory>

class SmallFolder {
 public:
  SmallFolder(const QString& path, std::size_t bytes);
  ~SmallFolder();
  SmallFolder(const SmallFolder&) = delete;
  SmallFolder& operator=(const SmallFolder&) = delete;

  bool Ready() const { return ready_; }
  bool Mounted() const { return mounted_; }
  QString LastError() const { return error_; }

  // Holds the limit while it lives: nothing for a tmpfs, which is always
  // small; the process's file size limit otherwise, kept to the stretch of
  // the test that writes the recording.
  class Limit {
   public:
    explicit Limit(std::size_t bytes);
    ~Limit();
    Limit(const Limit&) = delete;
    Limit& operator=(const Limit&) = delete;

   private:
    rlimit saved_{};
    bool set_ = false;
    void (*savedHandler_)(int) = nullptr;
  };
  std::unique_ptr<Limit> Hold() const;

 private:
  QString path_;
  std::size_t bytes_;
  bool mounted_ = false;
  bool ready_ = false;
  QString error_;
};
