/*
 * Makes the small folder and hands out its limit. The constructor makes the path and tries a tmpfs
 * mount of the given size, and Ready turns true once the folder exists, mounted or not, with
 * LastError saying why not. Hold gives a Limit of zero bytes over a tmpfs, which changes nothing,
 * and of the folder's size otherwise.
 */
#include "tests/support/small_folder.h"

#include <QDir>

#include <sys/mount.h>

#include <cerrno>
#include <csignal>
#include <cstring>

SmallFolder::SmallFolder(const QString& path, std::size_t bytes) : path_(path), bytes_(bytes) {
  if (!QDir().mkpath(path)) {
    error_ = "cannot make " + path;
    return;
  }
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
  mounted_ = mount("tmpfs", path.toLocal8Bit().constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  // Without the right to mount, the file size limit stands in.
  if (!mounted_) error_ = QString("no tmpfs (%1): the file size limit stands in").arg(std::strerror(errno));
  ready_ = true;
}

SmallFolder::~SmallFolder() {
  // MNT_DETACH lets the unmount go through even while files in the folder are still open.
  if (mounted_) umount2(path_.toLocal8Bit().constData(), MNT_DETACH);
}

std::unique_ptr<SmallFolder::Limit> SmallFolder::Hold() const {
  return std::make_unique<Limit>(mounted_ ? 0 : bytes_);
}

SmallFolder::Limit::Limit(std::size_t bytes) {
  // With zero bytes or a failed getrlimit, set_ stays false and the destructor restores nothing.
  if (bytes == 0 || getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
  // A write past the limit fails with EFBIG instead of ending the process.
  savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved_;
  // Only the soft limit is lowered, so the saved one can be put back without privilege.
  small.rlim_cur = static_cast<rlim_t>(bytes);
  set_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
}

SmallFolder::Limit::~Limit() {
  if (!set_) return;
  setrlimit(RLIMIT_FSIZE, &saved_);
  std::signal(SIGXFSZ, savedHandler_);
}
