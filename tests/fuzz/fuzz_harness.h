// What the fuzz targets that dispatch replies share: one offscreen
// application with a full set of stand-in windows, and every effect that
// would leave the process (sounds, boxes, the browser, address imports,
// name lookups) recorded instead, then forgotten after each input.
#pragma once

#include <QApplication>
#include <QCoreApplication>

#include <cstdlib>
#include <memory>

#include "app/address_import.h"
#include "app/server_resolve.h"
#include "platform/toolkit/message_box.h"
#include "platform/web/shell.h"
#include "platform/sound/sound.h"
#include "tests/reply/stand_in_windows.h"

class FuzzHarness {
 public:
  // Made once: Qt wants one application per process.
  static FuzzHarness& Instance() {
    static FuzzHarness harness;
    return harness;
  }

  StandInWindows& Windows() { return *windows_; }

  // Runs what the handlers queued, then forgets every record.
  void Settle() {
    QCoreApplication::sendPostedEvents();
    windows_->ClearRecords();
    sounds_.played.clear();
    boxes_.shown.clear();
    browser_.opened.clear();
    imports_.bodies.clear();
    resolves_.hosts.clear();
  }

 private:
  FuzzHarness() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    app_ = std::make_unique<QApplication>(argc_, argv_);
    windows_ = std::make_unique<StandInWindows>();
  }

  int argc_ = 1;
  char name_[8] = "fuzz";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<StandInWindows> windows_;
  platform::RecordingSounds sounds_;
  platform::RecordingMessageBoxes boxes_;
  platform::RecordingUrlOpener browser_;
  RecordingAddressImports imports_;
  RecordingServerResolves resolves_;
};
