// The settings dialog on a private sound server (PortAudio lists its ALSA
// devices "pulse" and "default"): the device and channel lists, what Save
// stores, applies and tells the service, the record folder's choice, and
// deleting recordings.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include "app/sip_events.h"
#include "pages/calling/main_phone.h"
#include "pages/calling/phone_audio.h"
#include "pages/calling/set_tools.h"
#include "pages/page_registry.h"
#include "platform/sound/sound.h"
#include "platform/toolkit/folders.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/skin.h"
#include "session/command_channel.h"
#include "session/database.h"
#include "session/session_state.h"
#include "session/sip_agent.h"
#include "tests/support/private_pulse.h"
#include "tests/support/ready_bound.h"
#include "tests/support/test_run.h"
#include "tests/support/user_input.h"

using kivola::test::kReadyMs;

namespace {

// Registering at static initialisation makes gtest start the private sound server once, before any
// test. SetUp then asserts that it is running.
const auto* const kPulseEnvironment = ::testing::AddGlobalTestEnvironment(new PulseEnvironment);

constexpr int IDC_PLAYBACK = 1000;
constexpr int IDC_CAPTURE = 1001;
constexpr int IDC_FOLDER = 1002;
constexpr int IDC_CHANNEL = 1003;
constexpr int IDC_CHANGE_FOLDER = 1013;
constexpr int IDC_BROWSE = 1014;
constexpr int IDC_CLEAR = 1015;
constexpr int IDC_SAVE = 1016;

class SetToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(PulseEnvironment::Pulse(), nullptr);
    run_ = std::make_unique<TestRun>();
    engine_ = &run_->Engine();
    // These are the two devices the fake engine reports. The Save tests expect the full name of
    // the second one, "ALSA Unknown: default", to be what gets applied.
    engine_->soundDevices = {{0, "PulseAudio Unknown: Speaker", "PulseAudio", "Speaker", false, true},
                             {1, "ALSA Unknown: default", "ALSA", "default", true, true}};
    g_db.Open("db.s3db");
    ASSERT_TRUE(StartSipStack(SipEvents::Instance()));
    g_session.sipUser = "60001";
    g_session.sipPassword = "s1p";
    g_session.serverAddress = "127.0.0.1:5060";
    AddServiceAccount();
    // records_ ends in "/". The folder tests compare against this form, and the stored path gets
    // the same trailing slash.
    records_ = run_->Folder() + "/Record/";
    QDir().mkpath(records_);
    // Row 1 of recordpath is pointed at this run's own folder, so the dialog shows records_ and
    // clearing deletes only files made here.
    g_db.ExecuteSql("UPDATE recordpath SET pathstr=? WHERE id=1", {records_.toStdString()});
  }

  void TearDown() override {
    // The dialog is destroyed first, while the TestRun it was opened under still exists.
    dialog_.reset();
    run_.reset();
  }

  CSetTools& Open() {
    // Each Open replaces any earlier dialog. A loop therefore gets a fresh dialog that reads the
    // database and session as the current case left them.
    dialog_ = std::make_unique<CSetTools>();
    dialog_->Create(nullptr);
    dialog_->show();
    return *dialog_;
  }

  QComboBox* Box(int id) const { return dialog_->Item<QComboBox>(id); }
  QStringList Items(int id) const {
    QStringList items;
    for (int i = 0; i < Box(id)->count(); ++i) items << Box(id)->itemText(i);
    return items;
  }
  std::string Row1(const char* column) const {
    // The column name is pasted into the SQL text. It is only ever called with fixed names. If row
    // 1 is missing, an empty string is returned.
    const auto query = g_db.Prepare(std::string("SELECT ") + column + " FROM audio WHERE id=1");
    return query->NextRow() ? query->ColumnText(0) : std::string();
  }
  std::string StoredFolder() const {
    const auto query = g_db.Prepare("SELECT pathstr FROM recordpath WHERE id=1");
    return query->NextRow() ? query->ColumnText(0) : std::string();
  }
  void Touch(const QString& path) {
    // Opening for writing creates an empty file, and the QFile closes it when it leaves scope.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  }

  std::unique_ptr<TestRun> run_;
  FakeEngine* engine_ = nullptr;
  RecordingCommands commands_;
  platform::RecordingMessageBoxes boxes_;
  platform::RecordingFolderShell folders_;
  platform::RecordingSounds sounds_;
  std::unique_ptr<CSetTools> dialog_;
  QString records_;
};

TEST_F(SetToolsTest, ListsTheDevicesSortedAndPreselectsTheSavedOnes) {
  struct Case {
    const char* playback;
    const char* capture;
    const char* shownPlayback;
    const char* shownCapture;
  };
  // PortAudio numbers "pulse" 0 and "default" 1; "*" is the default device.
  for (const Case& c : {Case{"*", "*", "default", "default"}, Case{"0", "1", "pulse", "default"},
                        Case{"1", "0", "default", "pulse"}, Case{"x", "77", "pulse", "default"}}) {
    SCOPED_TRACE(c.playback);
    g_db.ExecuteSql("UPDATE audio SET shengka1=?, shengka2=? WHERE id=1",
                    {std::string(c.playback), std::string(c.capture)});
    Open();
    EXPECT_EQ(dialog_->windowTitle(), "系统设置");
    EXPECT_EQ(Items(IDC_PLAYBACK), (QStringList{"default", "pulse"}));
    EXPECT_EQ(Items(IDC_CAPTURE), (QStringList{"default", "pulse"}));
    EXPECT_EQ(Box(IDC_PLAYBACK)->currentText(), c.shownPlayback);
    EXPECT_EQ(Box(IDC_CAPTURE)->currentText(), c.shownCapture);
    EXPECT_EQ(dialog_->ItemText(IDC_FOLDER), records_);
  }
}

TEST_F(SetToolsTest, TheChannelListHoldsSixChannelsAndShowsTheSessionsOne) {
  // "语音通道03" is item 3 of the six. "语音通道09" is not in the list, so the box shows no selection and
  // its index is -1.
  for (const auto& [channel, index] : {std::pair{"语音通道03", 3}, std::pair{"语音通道09", -1}}) {
    g_session.voiceChannel = channel;
    Open();
    EXPECT_EQ(Items(IDC_CHANNEL),
              (QStringList{"语音通道00", "语音通道01", "语音通道02", "语音通道03", "语音通道04", "语音通道05"}));
    EXPECT_EQ(Box(IDC_CHANNEL)->currentIndex(), index) << channel;
  }
}

TEST_F(SetToolsTest, SaveStoresAndAppliesTheDevicesAndTellsTheServiceTheChannel) {
  struct Case {
    const char* channel;
    const char* command;
    const char* flag;
  };
  // Channel 03 is sent by name with flag "01". Channel 00 is sent with an empty name and flag
  // "00". Either way "ping,60001" follows the postchannel line.
  for (const Case& c : {Case{"语音通道03", "postchannel,60001,s1p,语音通道03", "01"},
                        Case{"语音通道00", "postchannel,60001,s1p,", "00"}}) {
    SCOPED_TRACE(c.channel);
    commands_.lines.clear();
    engine_->chosenDevices.clear();
    Open();
    Box(IDC_PLAYBACK)->setCurrentIndex(Box(IDC_PLAYBACK)->findText("pulse"));
    Box(IDC_CAPTURE)->setCurrentIndex(Box(IDC_CAPTURE)->findText("default"));
    Box(IDC_CHANNEL)->setCurrentIndex(Box(IDC_CHANNEL)->findText(c.channel));
    dialog_->SendCommand(IDC_SAVE, platform::Notify::Clicked);
    // Stored as PortAudio numbers: playback "pulse" becomes "0" and capture "default" becomes "1".
    EXPECT_EQ(Row1("shengka1"), "0");
    EXPECT_EQ(Row1("shengka2"), "1");
    ASSERT_EQ(engine_->chosenDevices.size(), 1u);
    // The pair is (capture, playback), and a device given only as "pulse" is passed as an empty
    // name. The next-start test mirrors this with playback "default", which yields ("", "ALSA
    // Unknown: default").
    EXPECT_EQ(engine_->chosenDevices[0], std::make_pair(std::string("ALSA Unknown: default"), std::string()));
    EXPECT_EQ(commands_.lines, (std::vector<std::string>{c.command, "ping,60001"}));
    EXPECT_EQ(g_session.voiceChannel, c.channel);
    EXPECT_EQ(g_session.channelFlag, c.flag);
    // The dialog hides after Save returns rather than inside it, so the wait is bounded by
    // kReadyMs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog_->isVisible(); }, kReadyMs)) << "Save closes the dialog";
  }
}

TEST_F(SetToolsTest, WithoutAChosenChannelNothingIsSent) {
  g_session.voiceChannel = "语音通道09";
  g_session.channelFlag = "01";
  Open();
  dialog_->SendCommand(IDC_SAVE, platform::Notify::Clicked);
  EXPECT_TRUE(commands_.lines.empty());
  // With no channel chosen, the flag keeps the value set above.
  EXPECT_EQ(g_session.channelFlag, "01");
  EXPECT_EQ(Row1("shengka1"), "1") << "the devices are saved all the same";
}

TEST_F(SetToolsTest, SavedDevicesAreAppliedAtTheNextStart) {
  Open();
  Box(IDC_PLAYBACK)->setCurrentIndex(Box(IDC_PLAYBACK)->findText("default"));
  Box(IDC_CAPTURE)->setCurrentIndex(Box(IDC_CAPTURE)->findText("pulse"));
  dialog_->SendCommand(IDC_SAVE, platform::Notify::Clicked);
  engine_->chosenDevices.clear();
  CMainPhone phone;
  phone.Create(nullptr);
  // Creating the phone page reads the saved row and applies the devices exactly once.
  ASSERT_EQ(engine_->chosenDevices.size(), 1u);
  EXPECT_EQ(engine_->chosenDevices[0], std::make_pair(std::string(), std::string("ALSA Unknown: default")));
}

TEST_F(SetToolsTest, TheRecordFolderChangesOnlyWhenAnExistingFolderIsConfirmed) {
  const QString chosen = run_->Folder() + "/Calls";
  QDir().mkpath(chosen);
  struct Case {
    std::optional<QString> answer;
    std::string folder;
  };
  const std::string before = records_.toStdString();
  for (const Case& c :
       {Case{std::nullopt, before}, Case{run_->Folder() + "/Gone", before}, Case{chosen, chosen.toStdString() + "/"}}) {
    Open();
    folders_.answer = c.answer;
    dialog_->SendCommand(IDC_CHANGE_FOLDER, platform::Notify::Clicked);
    EXPECT_EQ(g_session.recordFolder, c.folder);
    EXPECT_EQ(StoredFolder(), c.folder);
    EXPECT_EQ(dialog_->ItemText(IDC_FOLDER).toStdString(), c.folder);
  }
  // The chooser is started at the stored folder, without its trailing slash.
  EXPECT_EQ(folders_.initialFolders.front(), run_->Folder() + "/Record") << "the chooser starts at the folder";
  // The hidden button does the same.
  Open();
  folders_.answer = run_->Folder();
  // 1017 is the hidden button, which is also left out of the tab order below.
  dialog_->SendCommand(1017, platform::Notify::Clicked);
  EXPECT_EQ(g_session.recordFolder, run_->Folder().toStdString() + "/");
}

TEST_F(SetToolsTest, ATypedFolderIsUsedWhenItExists) {
  Open();
  folders_.answer = std::nullopt;
  dialog_->SetItemText(IDC_FOLDER, run_->Folder());
  dialog_->SendCommand(IDC_CHANGE_FOLDER, platform::Notify::Clicked);
  EXPECT_EQ(g_session.recordFolder, run_->Folder().toStdString() + "/");
  // A typed folder changes only the session value. The database keeps the earlier path because the
  // chooser confirmed nothing.
  EXPECT_EQ(StoredFolder(), records_.toStdString()) << "not stored: nothing was confirmed";
  dialog_->SetItemText(IDC_FOLDER, run_->Folder() + "/nowhere");
  dialog_->SendCommand(IDC_CHANGE_FOLDER, platform::Notify::Clicked);
  // A typed folder that does not exist leaves the session value from the step before.
  EXPECT_EQ(g_session.recordFolder, run_->Folder().toStdString() + "/");
}

TEST_F(SetToolsTest, BrowseOpensTheRecordFolder) {
  Open();
  dialog_->SendCommand(IDC_BROWSE, platform::Notify::Clicked);
  EXPECT_EQ(folders_.opened, std::vector<QString>{records_});
}

TEST_F(SetToolsTest, ClearingDeletesOnlyTheRecordingsDirectlyInTheFolder) {
  Touch(records_ + "a.wav");
  Touch(records_ + "B.WAV");
  Touch(records_ + "notes.txt");
  QDir().mkpath(records_ + "old");
  Touch(records_ + "old/c.wav");
  Open();
  boxes_.answer = platform::IDCANCEL;
  dialog_->SendCommand(IDC_CLEAR, platform::Notify::Clicked);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  // The text is compared exactly, trailing spaces included.
  EXPECT_EQ(boxes_.shown[0].text, "您准备删除所有通话录音文件,请确认!   ");
  EXPECT_EQ(boxes_.shown[0].caption, "警告");
  EXPECT_TRUE(QFile::exists(records_ + "a.wav")) << "cancelled";
  boxes_.answer = platform::IDOK;
  dialog_->SendCommand(IDC_CLEAR, platform::Notify::Clicked);
  // Deletion matches ".wav" in any letter case, and only files directly in the folder. notes.txt
  // and old/c.wav survive.
  EXPECT_FALSE(QFile::exists(records_ + "a.wav"));
  EXPECT_FALSE(QFile::exists(records_ + "B.WAV"));
  EXPECT_TRUE(QFile::exists(records_ + "notes.txt"));
  EXPECT_TRUE(QFile::exists(records_ + "old/c.wav"));
}

TEST_F(SetToolsTest, NothingIsDeletedWithoutAFolderOrAtTheRoot) {
  // DeleteFolderFiles returns 0 for an empty path, for the root and for a folder that does not
  // exist.
  EXPECT_EQ(DeleteFolderFiles(""), 0);
  EXPECT_EQ(DeleteFolderFiles("/"), 0);
  EXPECT_EQ(DeleteFolderFiles("/nowhere/at/all/"), 0);
}

TEST_F(SetToolsTest, ScreenshotOfTheDialog) {
  // KIVOLA_SOURCE_DIR must point at the source tree for the skin to load. The skin is unloaded
  // again at the end of the test.
  platform::dsLoadSkin(qEnvironmentVariable("KIVOLA_SOURCE_DIR") + "/resources/Skin", 0);
  g_session.voiceChannel = "语音通道01";
  Open();
  const QString folder = QStringLiteral(KIVOLA_ARTIFACT_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_TRUE(dialog_->grab().save(folder + "/settings.png"));
  platform::dsExitSkin();
}

TEST_F(SetToolsTest, EscapeAndEnterDoNotCloseIt) {
  Open();
  // Escape and Return are both sent, and neither hides the dialog or sends a command.
  QTest::keyClick(dialog_.get(), Qt::Key_Escape);
  QTest::keyClick(dialog_.get(), Qt::Key_Return);
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_TRUE(commands_.lines.empty());
}

TEST_F(SetToolsTest, OpeningWarnsNothingAndSaveIsReachedAndPressedFromTheKeyboard) {
  // What Qt prints while the dialog opens: a user at a terminal sees it.
  static QStringList warnings;
  warnings.clear();
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg) warnings << text;
      });
  g_session.voiceChannel = "语音通道02";
  Open();
  // The previous handler is restored right after Open, so only messages from opening the dialog
  // are collected.
  qInstallMessageHandler(previous);
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();

  EXPECT_EQ(user_input::TabOrder(*dialog_, IDC_PLAYBACK),
            (std::vector<int>{IDC_PLAYBACK, IDC_CAPTURE, IDC_CHANNEL, IDC_FOLDER, IDC_CLEAR, IDC_BROWSE,
                              IDC_CHANGE_FOLDER, IDC_SAVE}))
      << "the hidden button and the caption mark are no stops";
  dialog_->Item(IDC_CHANGE_FOLDER)->setFocus(Qt::TabFocusReason);
  user_input::PressKey(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), dialog_->Item(IDC_SAVE));
  // Return on the focused Save button does nothing, while Space clicks it.
  user_input::PressKey(Qt::Key_Return);
  EXPECT_TRUE(commands_.lines.empty()) << "Enter saves nothing";
  user_input::PressKey(Qt::Key_Space);
  EXPECT_EQ(commands_.lines, (std::vector<std::string>{"postchannel,60001,s1p,语音通道02", "ping,60001"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog_->isVisible(); }, kReadyMs)) << "Save closes the dialog";
}

}  // namespace
