/*
 * Runs the settings dialog. On opening, it fills the playback and capture lists from the audio
 * library's devices, loads the recording folder from the recordpath table and fills the channel
 * list from g_channelListXml. Save turns the chosen device names into device numbers for the audio
 * table and into the SIP engine's devices, then posts the chosen channel to the service. The
 * folder links change the recording folder through the folder dialog, open the folder, or delete
 * its WAV files after confirmation. State is shared through g_session and g_db, which the dialog
 * reads and writes directly.
 */
#include "pages/calling/set_tools.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>

#include <optional>
#include <vector>

#include "pages/calling/audio_settings.h"
#include "pages/calling/phone_audio.h"
#include "platform/sound/audio_devices.h"
#include "platform/toolkit/folders.h"
#include "platform/core/markup.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/skin_items.h"
#include "resources/dialogs/dialogs.h"
#include "session/command_channel.h"
#include "session/database.h"
#include "session/reply_fields.h"
#include "session/session_state.h"
#include "session/sip_agent.h"

using platform::Command;
using platform::Notify;
using platform::On;

// Parsed by FillChannelList, which finds the root element first and then turns each Tree child's
// ChannelName attribute into one list entry; the ChannelIp attribute is not read in this file.
const std::string g_channelListXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<TreeInfo>\r\n"
    "\t<Tree ChannelName=\"语音通道00\" ChannelIp=\"tovrel\" />\r\n"
    "\t<Tree ChannelName=\"语音通道01\" ChannelIp=\"tovrel\" />\r\n"
    "\t<Tree ChannelName=\"语音通道02\" ChannelIp=\"tovrel\" />\r\n"
    "\t<Tree ChannelName=\"语音通道03\" ChannelIp=\"tovrel\" />\r\n"
    "\t<Tree ChannelName=\"语音通道04\" ChannelIp=\"tovrel\" />\r\n"
    "\t<Tree ChannelName=\"语音通道05\" ChannelIp=\"tovrel\" />\r\n"
    "</TreeInfo>\r\n";

namespace {

// Control ids of the dialog template the constructor loads; Item, SetItemText, ItemText and the
// message map find controls by these numbers.
constexpr int IDC_SET_PLAYBACK = 1000;
constexpr int IDC_SET_CAPTURE = 1001;
constexpr int IDC_SET_FOLDER = 1002;
constexpr int IDC_SET_CHANNEL = 1003;
constexpr int IDC_SET_CHANGE_FOLDER = 1013;
constexpr int IDC_SET_BROWSE = 1014;
constexpr int IDC_SET_CLEAR = 1015;
constexpr int IDC_SET_SAVE = 1016;
constexpr int IDC_SET_CHANGE_FOLDER_BUTTON = 1017;
constexpr int IDC_SET_MARK = 1018;
// Offsets passed to PlaceTitleMark for the IDC_SET_MARK button: 166 in from the right edge and 5
// down from the top.
constexpr int kMarkFromRight = 166;
constexpr int kMarkTop = 5;
// The first name in g_channelListXml; choosing it stores channel flag "00", and any other channel
// stores "01".
constexpr const char* kNoSpecialChannel = "语音通道00";

// Skin style for each control, applied by SkinDialogItems; the static ids 1008 to 1011 are labels
// with no handlers here.
constexpr platform::SkinItem kSkinItems[] = {
    {1008, platform::SKIN_STATIC, "static8"},
    {IDC_SET_PLAYBACK, platform::SKIN_COMBOBOX, "combobox"},
    {1009, platform::SKIN_STATIC, "static8"},
    {IDC_SET_CAPTURE, platform::SKIN_COMBOBOX, "combobox"},
    {1011, platform::SKIN_STATIC, "static8"},
    {IDC_SET_CHANNEL, platform::SKIN_COMBOBOX, "combobox"},
    {1010, platform::SKIN_STATIC, "static8"},
    {IDC_SET_FOLDER, platform::SKIN_EDIT, "edit1"},
    {IDC_SET_CLEAR, platform::SKIN_STATIC, "linkstatic2"},
    {IDC_SET_BROWSE, platform::SKIN_STATIC, "linkstatic2"},
    {IDC_SET_CHANGE_FOLDER, platform::SKIN_STATIC, "linkstatic2"},
    {IDC_SET_CHANGE_FOLDER_BUTTON, platform::SKIN_BUTTON, "button"},
    {IDC_SET_SAVE, platform::SKIN_BUTTON, "button"},
    {IDC_SET_MARK, platform::SKIN_BUTTON, "button_mark1"},
};

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

// A sorted list: each entry goes where its text sorts, as the template's
// sorted style asks.
void AddSorted(QComboBox& box, const QString& text) {
  // The insertion point is after every entry that compares equal or less, ignoring case, so equal
  // names keep the order they were added: with "b" and "c" present, adding "B" lands at index 1,
  // between them.
  int at = 0;
  while (at < box.count() && QString::compare(box.itemText(at), text, Qt::CaseInsensitive) <= 0) ++at;
  box.insertItem(at, text);
}

void SelectMatching(QComboBox& box, const QString& text) {
  // The match is exact and case-sensitive; with duplicate names the last one wins, and with no
  // match the current index stays as it was.
  for (int i = 0; i < box.count(); ++i) {
    if (box.itemText(i) == text) box.setCurrentIndex(i);
  }
}

QString SelectedText(const QComboBox* box) {
  // Empty text when the control is missing or nothing is selected (index -1); callers treat that
  // as no choice.
  return box && box->currentIndex() >= 0 ? box->itemText(box->currentIndex()) : QString();
}

std::string WithSlash(std::string folder) {
  // "/home/rec" becomes "/home/rec/", "/home/rec/" stays as it is, and empty text becomes "/".
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// The highest device number of that kind under that name; none when gone.
std::optional<int> DeviceNumber(const platform::AudioLibrary& library, const std::string& name, bool capture) {
  // The loop does not stop at a match, so when one name appears on several devices of the wanted
  // side the last index wins; devices the library cannot describe are skipped.
  std::optional<int> found;
  for (int index = 0; index < library.DeviceCount(); ++index) {
    const std::optional<platform::AudioDeviceInfo> device = library.Device(index);
    if (!device || device->name != name) continue;
    if ((capture ? device->inputChannels : device->outputChannels) > 0) found = index;
  }
  return found;
}

}  // namespace

int DeleteFolderFiles(const std::string& folder) {
  // Empty text is refused before a QDir is built, because a QDir on an empty path refers to the
  // current directory.
  if (folder.empty()) return 0;
  const QDir dir(Utf8(folder));
  if (dir.isRoot() || !dir.exists()) return 0;
  int deleted = 0;
  // Only the recordings the program writes there: never a sub-folder's
  // contents, never another kind of file.
  const QFileInfoList files =
      dir.entryInfoList({QStringLiteral("*.wav")}, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
  // A file that cannot be removed is not counted and does not stop the loop, so the result can be
  // below the number of matches.
  for (const QFileInfo& file : files) {
    if (QFile::remove(file.absoluteFilePath())) ++deleted;
  }
  return deleted;
}

bool BrowseForFolder(const std::string& initial, QWidget* owner) {
  std::string start = initial;
  // The trailing slash is dropped before the dialog starts there, except when the whole text is
  // "/", which would otherwise become empty.
  if (start.size() > 1 && start.back() == '/') start.pop_back();
  const std::optional<QString> chosen = platform::ChooseFolder(Utf8(start), QStringLiteral("选择目录..."), owner);
  // Cancel, empty text, or a path that is not a directory leaves g_session.recordFolder unchanged
  // and returns false.
  if (!chosen || chosen->isEmpty() || !QFileInfo(*chosen).isDir()) return false;
  // Native separators are turned into "/" before WithSlash runs, so the stored folder uses "/"
  // throughout and ends in one.
  g_session.recordFolder = WithSlash(QDir::fromNativeSeparators(*chosen).toStdString());
  return true;
}

CSetTools::CSetTools() : CDialog(resources::kDialog161) {}

// The folder link and its button both go to the same change-folder handler.
platform::MessageMap CSetTools::GetMessageMap() const {
  static const platform::MessageMapEntry map[] = {
      On(Command(IDC_SET_SAVE, Notify::Clicked), &CSetTools::OnBnClickedSave),
      On(Command(IDC_SET_CHANGE_FOLDER, Notify::Clicked), &CSetTools::OnStnClickedChangeFolder),
      On(Command(IDC_SET_CHANGE_FOLDER_BUTTON, Notify::Clicked), &CSetTools::OnStnClickedChangeFolder),
      On(Command(IDC_SET_BROWSE, Notify::Clicked), &CSetTools::OnStnClickedBrowseRecordings),
      On(Command(IDC_SET_CLEAR, Notify::Clicked), &CSetTools::OnStnClickedClearRecordings),
  };
  return map;
}

bool CSetTools::OnInitDialog() {
  platform::SkinDialogItems(*this, "dialog_settools", kSkinItems);
  platform::PlaceTitleMark(*this, IDC_SET_MARK, kMarkFromRight, kMarkTop);
  FillDeviceLists();
  {
    // Each row overwrites the folder, so the last row of recordpath wins; with no row the folder
    // keeps what g_session already held. Column 1 is read as the path text.
    const std::unique_ptr<CSqlStatement> query = g_db.Prepare("SELECT * FROM recordpath");
    while (query->NextRow()) g_session.recordFolder = query->ColumnText(1);
  }
  SetItemText(IDC_SET_FOLDER, Utf8(g_session.recordFolder));
  FillChannelList();
  return true;
}

void CSetTools::FillDeviceLists() {
  // With no saved settings both values are empty text; that is not "*", so it goes through
  // LeadingNumber like any other text.
  const std::optional<AudioSettings> saved = ReadAudioSettings();
  const std::string savedPlayback = saved ? saved->playbackDevice : std::string();
  const std::string savedCapture = saved ? saved->captureDevice : std::string();
  auto* playback = Item<QComboBox>(IDC_SET_PLAYBACK);
  auto* capture = Item<QComboBox>(IDC_SET_CAPTURE);
  // If either combo box is missing, neither list is filled.
  if (!playback || !capture) return;
  const platform::AudioLibrary library;
  std::vector<platform::AudioDeviceInfo> devices;
  // Devices are copied once, so both lists and the saved-number lookup see the same snapshot; a
  // device with both input and output channels appears in both lists.
  for (int index = 0; index < library.DeviceCount(); ++index) {
    if (const auto device = library.Device(index)) devices.push_back(*device);
  }
  for (const auto& device : devices) {
    if (device.inputChannels > 0) AddSorted(*capture, Utf8(device.name));
  }
  for (const auto& device : devices) {
    if (device.outputChannels > 0) AddSorted(*playback, Utf8(device.name));
  }
  // "*" is the default device; any other text reads as a number.
  const auto savedName = [&](const std::string& saved, int defaultDevice) {
    // The number is matched against each device's own index field, not its position in the table;
    // no match gives an empty name, and no entry matches that.
    const int number = saved == "*" ? defaultDevice : LeadingNumber<int>(saved);
    for (const auto& device : devices) {
      if (device.index == number) return Utf8(device.name);
    }
    return QString();
  };
  const QString playbackName = savedName(savedPlayback, library.DefaultOutputDevice());
  const QString captureName = savedName(savedCapture, library.DefaultInputDevice());
  // Selecting index 0 first keeps the first sorted name chosen when the saved device is gone; an
  // empty list keeps index -1.
  if (playback->count() > 0) playback->setCurrentIndex(0);
  SelectMatching(*playback, playbackName);
  if (capture->count() > 0) capture->setCurrentIndex(0);
  SelectMatching(*capture, captureName);
}

void CSetTools::FillChannelList() {
  auto* channels = Item<QComboBox>(IDC_SET_CHANNEL);
  if (!channels) return;
  platform::CMarkup xml;
  xml.SetDoc(g_channelListXml);
  // Children are read only under the first element found, the TreeInfo root; if the document
  // cannot be parsed, the list stays empty.
  if (xml.FindElem()) {
    while (xml.FindChildElem("Tree")) AddSorted(*channels, Utf8(xml.GetChildAttrib("ChannelName")));
  }
  // Nothing is preselected unless g_session.voiceChannel matches a name exactly, so saving without
  // a choice leaves the channel alone.
  channels->setCurrentIndex(-1);
  SelectMatching(*channels, Utf8(g_session.voiceChannel));
}

void CSetTools::OnBnClickedSave() {
  // Both device names are needed; a missing choice on either side ends the save early, skipping
  // the channel and the dialog's closing too.
  const std::string playbackName = SelectedText(Item<QComboBox>(IDC_SET_PLAYBACK)).toStdString();
  const std::string captureName = SelectedText(Item<QComboBox>(IDC_SET_CAPTURE)).toStdString();
  if (playbackName.empty() || captureName.empty()) return;
  std::optional<int> playbackNumber;
  std::optional<int> captureNumber;
  {
    // The library exists only for the two lookups and is released at the end of the block, before
    // the engine is used.
    const platform::AudioLibrary library;
    playbackNumber = DeviceNumber(library, playbackName, false);
    captureNumber = DeviceNumber(library, captureName, true);
  }
  // The engine is given devices by name through EngineDeviceFor, separately from the numbers
  // looked up above; with no SIP agent the numbers are only saved. RegisterThread comes before the
  // other engine calls made from this thread.
  if (sip::Engine* engine = SipAgent()) {
    engine->RegisterThread();
    const std::vector<sip::SoundDevice> devices = engine->EnumSoundDevices();
    engine->SetSoundDevices(EngineDeviceFor(captureName, true, devices),
                            EngineDeviceFor(playbackName, false, devices));
  }
  // A device that went away while the dialog was open stands as the default.
  const auto stored = [](const std::optional<int>& number) { return number ? std::to_string(*number) : std::string("*"); };
  // The table keeps device numbers, with "*" standing for the default: a playback device found at
  // index 3 and a vanished capture device store "3" and "*". shengka1 holds playback and shengka2
  // holds capture.
  g_db.ExecuteSql("UPDATE audio SET shengka1=?, shengka2=? WHERE id=1", {stored(playbackNumber), stored(captureNumber)});

  // Without a chosen channel the service keeps the one it has.
  const std::string channel = SelectedText(Item<QComboBox>(IDC_SET_CHANNEL)).toStdString();
  if (!channel.empty()) {
    g_session.voiceChannel = channel;
    // The flag is "00" only for the channel named by kNoSpecialChannel and "01" for any other.
    g_session.channelFlag = channel == kNoSpecialChannel ? "00" : "01";
    // The channel command goes out before the ping; both are sent only when a channel was chosen.
    SendServiceCommand(PostChannelCommand(channel));
    SendServiceCommand(PingCommand());
  }
  // The close is posted rather than done at once, so it takes effect after this handler returns.
  PostMessage(platform::WM_CLOSE);
}

void CSetTools::OnStnClickedChangeFolder() {
  // A folder typed into the box is used from now on only when it exists.
  const std::string typed = ItemText(IDC_SET_FOLDER).toStdString();
  // A typed path that is not an existing directory is ignored without notice, and the dialog
  // starts from the previous folder.
  if (!typed.empty() && QFileInfo(Utf8(typed)).isDir()) g_session.recordFolder = WithSlash(typed);
  // On cancel, a valid typed folder stays in g_session, but the edit box and the recordpath row
  // are left as they were.
  if (!BrowseForFolder(g_session.recordFolder, this)) return;
  SetItemText(IDC_SET_FOLDER, Utf8(g_session.recordFolder));
  // Only the row with id 1 is updated; if there is no such row, the new folder lasts for this run
  // only.
  g_db.ExecuteSql("UPDATE recordpath SET pathstr=? WHERE id=1", {g_session.recordFolder});
}

void CSetTools::OnStnClickedBrowseRecordings() { platform::OpenFolder(Utf8(g_session.recordFolder)); }

void CSetTools::OnStnClickedClearRecordings() {
  const int answer = platform::MessageBox(QStringLiteral("您准备删除所有通话录音文件,请确认!   "), QStringLiteral("警告"),
                                          platform::MbType::OkCancel, this);
  // Only the OK answer deletes, and the count of deleted files is not shown.
  if (answer == platform::IDOK) DeleteFolderFiles(g_session.recordFolder);
}

bool CSetTools::PreTranslateMessage(QKeyEvent& event) {
  // Returns true for Escape, Return and Enter, marking them handled before the dialog's own key
  // handling sees them; every other key passes on.
  return event.key() == Qt::Key_Escape || event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}
