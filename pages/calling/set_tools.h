// The settings dialog: the sound card's playback and recording devices, the
// voice channel, and the folder of the call recordings, which it can open
// and empty. Run modally by the main window's settings button.
#pragma once

#include <optional>
#include <string>

#include "platform/toolkit/dialog.h"

// The service's six voice channels, as an XML list of "Tree" elements.
extern const std::string g_channelListXml;

// Deletes the WAV recordings directly inside `folder` and nothing else: no
// other file, no sub-folder, nothing at all when the folder is empty text or
// the root. Returns how many files went.
int DeleteFolderFiles(const std::string& folder);

// Runs the folder dialog from `initial`; a confirmed folder that exists is
// written into g_session.recordFolder, ending in "/". True when so.
bool BrowseForFolder(const std::string& initial, QWidget* owner);

class CSetTools : public platform::CDialog {
  Q_OBJECT

 public:
  CSetTools();

  void OnBnClickedSave();
  void OnStnClickedChangeFolder();
  void OnStnClickedBrowseRecordings();
  void OnStnClickedClearRecordings();

 protected:
  bool OnInitDialog() override;
  platform::MessageMap GetMessageMap() const override;
  bool PreTranslateMessage(QKeyEvent& event) override;

 private:
  void FillDeviceLists();
  void FillChannelList();
};
