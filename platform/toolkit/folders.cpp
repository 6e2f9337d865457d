/*
 * Routes folder choosing and opening to an installed FolderShell when one is in the slot,
 * otherwise to Qt's directory dialog and the desktop's URL opener. A RecordingFolderShell hands
 * that shared slot and itself to its ScopedSwap member, and answers and records requests instead
 * of showing anything.
 */
#include "platform/toolkit/folders.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

namespace platform {
namespace {

// One process-wide slot, null until a shell is placed in it; returned by reference so the swap can
// write it.
FolderShell*& Installed() {
  static FolderShell* shell = nullptr;
  return shell;
}

}  // namespace

std::optional<QString> ChooseFolder(const QString& initial, const QString& title, QWidget* owner) {
  if (FolderShell* shell = Installed()) return shell->ChooseFolder(initial, title, owner);
  // Qt reports a cancelled dialog as an empty string, which becomes no folder here.
  const QString chosen = QFileDialog::getExistingDirectory(owner, title, initial, QFileDialog::ShowDirsOnly);
  if (chosen.isEmpty()) return std::nullopt;
  return chosen;
}

bool OpenFolder(const QString& folder) {
  if (FolderShell* shell = Installed()) return shell->OpenFolder(folder);
  return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

RecordingFolderShell::RecordingFolderShell() : installed_(Installed(), this) {}

std::optional<QString> RecordingFolderShell::ChooseFolder(const QString& initial, const QString&, QWidget*) {
  initialFolders.push_back(initial);
  return answer;
}

bool RecordingFolderShell::OpenFolder(const QString& folder) {
  opened.push_back(folder);
  return true;
}

}  // namespace platform
