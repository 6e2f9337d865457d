// What a program prints to standard error until Stop, as a user at a
// terminal would see it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QTemporaryFile>
#include <cstdio>

namespace kivola::test {

class StandardErrorCapture {
 public:
  StandardErrorCapture() : saved_(dup(STDERR_FILENO)) {
    EXPECT_TRUE(file_.open());
    fflush(stderr);
    dup2(file_.handle(), STDERR_FILENO);
  }
  ~StandardErrorCapture() { Stop(); }
  StandardErrorCapture(const StandardErrorCapture&) = delete;
  StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

  QByteArray Stop() {
    if (saved_ >= 0) {
      fflush(stderr);
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      saved_ = -1;
    }
    file_.seek(0);
    return file_.readAll();
  }

 private:
  QTemporaryFile file_;
  int saved_;
};

}  // namespace kivola::test
