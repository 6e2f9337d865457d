// Local folders: choosing one with the desktop's folder dialog and opening one
// in the desktop's file manager. Tests install the recording stand-ins.
#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "platform/core/scoped_swap.h"

class QWidget;

namespace platform {

class FolderShell {
 public:
  virtual ~FolderShell() = default;
  // The folder the user confirmed, none when cancelled.
  virtual std::optional<QString> ChooseFolder(const QString& initial, const QString& title, QWidget* owner) = 0;
  virtual bool OpenFolder(const QString& folder) = 0;
};

std::optional<QString> ChooseFolder(const QString& initial, const QString& title, QWidget* owner);
bool OpenFolder(const QString& folder);

// Test seam: while one exists, choices are answered with `answer` and opened
// folders are recorded.
class RecordingFolderShell : public FolderShell {
 public:
  RecordingFolderShell();
  RecordingFolderShell(const RecordingFolderShell&) = delete;
  RecordingFolderShell& operator=(const RecordingFolderShell&) = delete;

  std::optional<QString> ChooseFolder(const QString& initial, const QString& title, QWidget* owner) override;
  bool OpenFolder(const QString& folder) override;

  std::optional<QString> answer;
  std::vector<QString> initialFolders;
  std::vector<QString> opened;

 private:
  ScopedSwap<FolderShell> installed_;
};

}  // namespace platform
