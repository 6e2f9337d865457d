// The installed program as a desktop offers it: `cmake --install` into a
// temporary prefix, the menu entry checked by the desktop's own validator,
// and the program started from the entry's Exec line the way a menu starts
// it (working folder the home folder), its login window read by the probe.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>
#include <string>

#include "bench/program_process.h"
#include "tests/support/ready_bound.h"

namespace {

using kivola::test::kReady;

// A key of the file's "Desktop Entry" group, its string escapes undone.
QString DesktopEntryValue(const QString& file, const QString& key) {
  QFile entry(file);
  if (!entry.open(QIODevice::ReadOnly)) return {};
  bool inGroup = false;
  for (const QString& line : QString::fromUtf8(entry.readAll()).split('\n')) {
    if (line.startsWith('[')) inGroup = line == QLatin1String("[Desktop Entry]");
    if (!inGroup || !line.startsWith(key + '=')) continue;
    const QString raw = line.mid(key.size() + 1);
    QString value;
    for (qsizetype i = 0; i < raw.size(); ++i) {
      if (raw[i] != '\\' || i + 1 == raw.size()) {
        value += raw[i];
        continue;
      }
      const QChar escaped = raw[++i];
      value += escaped == 's' ? QChar(' ') : escaped == 'n' ? QChar('\n') : escaped == 't' ? QChar('\t') : escaped;
    }
    return value;
  }
  return {};
}

// The program an Exec line runs: its first argument, unquoted as the
// freedesktop.org desktop entry format quotes it, with "%%" standing for "%".
QString ExecProgram(const QString& exec) {
  QString program;
  if (!exec.startsWith('"')) {
    program = exec.section(' ', 0, 0);
  } else {
    for (qsizetype i = 1; i < exec.size() && exec[i] != '"'; ++i) {
      if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
      program += exec[i];
    }
  }
  return program.replace(QLatin1String("%%"), QLatin1String("%"));
}

class InstalledTree : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A prefix with a space and a percent sign, which the entry must quote.
    prefix_ = new QTemporaryDir(QDir::tempPath() + "/kivola prefix %-XXXXXX");
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(KIVOLA_CMAKE), {"--install", KIVOLA_BINARY_DIR, "--prefix", prefix_->path()});
    installed_ = install.waitForFinished(static_cast<int>(kReady.count())) &&
                 install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0;
    installLog_ = install.readAll().toStdString();
  }

  static void TearDownTestSuite() {
    delete prefix_;
    prefix_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(installed_) << installLog_;
    ASSERT_TRUE(home_.isValid());
    // A menu's start: the user's environment, no XDG data folder of its own.
    qunsetenv("XDG_DATA_HOME");
  }

  static QString Installed(const QString& path) { return prefix_->path() + "/" + path; }
  static QString Entry() { return Installed("share/applications/kivola.desktop"); }

  static QString EntryValue(const char* key) { return DesktopEntryValue(Entry(), QLatin1String(key)); }

  // Starts `program` in `folder` with HOME the test's home, as a menu
  // does; true once its first frame is out.
  bool Start(bench::ProgramProcess& process, const QString& program, const QString& folder,
             std::vector<std::pair<std::string, std::string>> environment = {}) {
    environment.emplace_back("HOME", home_.path().toStdString());
    return process.Start({program.toStdString(), {}, folder.toStdString(), environment}) &&
           process.WaitFor("frame", kReady).has_value();
  }

  // The caption the login window's button shows: the skin gives it.
  static std::optional<std::string> LoginButtonCaption(bench::ProgramProcess& process) {
    process.Send("text dialog 1001");
    return process.WaitFor("text", kReady);
  }

  QTemporaryDir home_;
  static QTemporaryDir* prefix_;
  static bool installed_;
  static std::string installLog_;
};

QTemporaryDir* InstalledTree::prefix_ = nullptr;
bool InstalledTree::installed_ = false;
std::string InstalledTree::installLog_;

TEST_F(InstalledTree, HoldsTheProgramItsModulesSkinIconAndAValidMenuEntry) {
  for (const char* program : {"bin/kivola", "bin/kivola-launcher"}) {
    EXPECT_TRUE(QFileInfo(Installed(program)).isExecutable()) << program;
  }
  for (const char* module : {"kivola_sip_linphone.so", "kivola_http_curl.so", "kivola_sound_qt.so",
                             "kivola_sound_card.so", "kivola_web_engine.so", "kivola_data_protection.so"}) {
    EXPECT_TRUE(QFileInfo(Installed("lib/kivola/") + module).isFile()) << module;
  }
  EXPECT_TRUE(QFileInfo::exists(Installed("share/kivola/Skin/skin.qss")));
  const QImage icon(Installed("share/icons/hicolor/128x128/apps/kivola.png"));
  EXPECT_EQ(icon.size(), QSize(128, 128));

  QProcess validate;
  validate.setProcessChannelMode(QProcess::MergedChannels);
  validate.start("desktop-file-validate", {Entry()});
  ASSERT_TRUE(validate.waitForFinished(static_cast<int>(kReady.count()))) << "desktop-file-utils is needed";
  const QByteArray said = validate.readAll();
  EXPECT_EQ(validate.exitCode(), 0) << said.toStdString();
  EXPECT_TRUE(said.isEmpty()) << "not even a hint: " << said.toStdString();

  EXPECT_EQ(EntryValue("Type"), "Application");
  EXPECT_EQ(ExecProgram(EntryValue("Exec")), Installed("bin/kivola-launcher"));
  EXPECT_EQ(EntryValue("Icon"), Installed("share/icons/hicolor/128x128/apps/kivola.png"));
}

// Started from the menu with the data folder the XDG rules give (the
// default, or the user's own), the program runs in "kivola" there: the
// skin, the record folder and the database it makes are there, and nothing
// lands in the home folder.
TEST_F(InstalledTree, FromTheMenuItRunsInAPerUserFolderUnderTheDataFolder) {
  struct Case {
    const char* what;
    std::optional<QString> dataHome;  // XDG_DATA_HOME, none: unset
    QString folder;                   // under the home folder
  };
  const Case cases[] = {
      {"unset", std::nullopt, ".local/share/kivola"},
      {"empty", QString(), ".local/share/kivola"},
      {"relative, so ignored", QStringLiteral("data"), ".local/share/kivola"},
      {"the user's own", home_.path() + "/my data", "my data/kivola"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<std::string, std::string>> environment;
    if (c.dataHome) environment.emplace_back("XDG_DATA_HOME", c.dataHome->toStdString());
    const QString folder = home_.path() + "/" + c.folder;
    QDir(folder).removeRecursively();
    {
      bench::ProgramProcess program;
      ASSERT_TRUE(Start(program, ExecProgram(EntryValue("Exec")), home_.path(), environment));
      EXPECT_EQ(LoginButtonCaption(program), "登 录");
    }
    EXPECT_EQ(QFileInfo(folder + "/Skin").canonicalFilePath(),
              QFileInfo(Installed("share/kivola/Skin")).canonicalFilePath());
    EXPECT_TRUE(QFileInfo(folder + "/Record").isDir());
    EXPECT_TRUE(QFileInfo(folder + "/db.s3db").isFile());
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "its saved logins are the user's alone";
    for (const char* name : {"db.s3db", "Skin", "Record"}) {
      EXPECT_FALSE(QFileInfo::exists(home_.path() + "/" + name)) << name << " in the home folder";
    }
  }
}

// The next start finds its folder as it was left: the database it made
// stays, and a skin folder the user put there in place of the link is his.
TEST_F(InstalledTree, ALaterStartKeepsTheFolderAndTheUsersOwnSkin) {
  const QString folder = home_.path() + "/.local/share/kivola";
  {
    bench::ProgramProcess first;
    ASSERT_TRUE(Start(first, ExecProgram(EntryValue("Exec")), home_.path()));
  }
  const QDateTime made = QFileInfo(folder + "/db.s3db").lastModified();
  ASSERT_TRUE(made.isValid());
  ASSERT_TRUE(QFile::remove(folder + "/Skin"));
  ASSERT_TRUE(QDir().mkpath(folder + "/Skin"));
  QFile sheet(folder + "/Skin/skin.qss");
  ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
  sheet.write(QStringLiteral("QPushButton[skin=\"button_login\"] { qproperty-text: \"进 入\"; }\n").toUtf8());
  sheet.close();

  bench::ProgramProcess second;
  ASSERT_TRUE(Start(second, ExecProgram(EntryValue("Exec")), home_.path()));
  EXPECT_EQ(LoginButtonCaption(second), "进 入");
  EXPECT_FALSE(QFileInfo(folder + "/Skin").isSymLink());
  EXPECT_EQ(QFileInfo(folder + "/db.s3db").lastModified(), made);
}

// The launcher picks the folder; the program itself still works in the
// folder it is started in.
TEST_F(InstalledTree, TheProgramStartedByItselfWorksInItsCurrentFolder) {
  QTemporaryDir run;
  ASSERT_TRUE(run.isValid());
  ASSERT_TRUE(QDir().mkpath(run.filePath("Skin")));
  ASSERT_TRUE(QFile::copy(Installed("share/kivola/Skin/skin.qss"), run.filePath("Skin/skin.qss")));
  {
    bench::ProgramProcess program;
    ASSERT_TRUE(Start(program, Installed("bin/kivola"), run.path()));
    EXPECT_EQ(LoginButtonCaption(program), "登 录");
  }
  EXPECT_TRUE(QFileInfo(run.filePath("db.s3db")).isFile());
  EXPECT_FALSE(QFileInfo::exists(home_.path() + "/.local/share/kivola"));
}

}  // namespace
