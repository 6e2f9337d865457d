// Preloaded (LD_PRELOAD) into a program that a benchmark starts: it reports
// the program's first frame, and drives the program's own windows on command,
// as a user would, pressing their real buttons. The program itself is the
// one a user starts; nothing in it knows of this probe.
//
// KIVOLA_PROBE_REPORT names the descriptor it writes its reports to, one a
// line, times in ns of the monotonic clock:
//   frame <ns> <libraries loaded> <CPU ms>   the first frame is out
//   libraries <path> <path> ...     right after it: the libraries loaded by then
//   page <ns>                       a browser view finished loading a page
//   pressed <what> <ns>             right before a button was pressed
//   main <ns>                       the main window is shown
//   hidden <ns>                     the window a "close" closed went off the screen
//   text <utf-8 text>               a control's text, as asked
//   failed <what>                   a command found nothing to act on
// KIVOLA_PROBE_COMMANDS names the descriptor it reads commands from:
//   login <name> <password> | wait-main | call <number> | hangup |
//   text <dialog skin> <control id> | check <dialog skin> <control id> |
//   close (the main window, or the only window: its caption's close box)
// ("check" ticks a check box unless it is ticked, then reports "checked <ns>".)
#include <link.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The program's own names: the login window's, the main window's and the
// softphone page's skins, and the controls' ids.
constexpr const char* kLoginSkin = "dialog";
constexpr const char* kMainSkin = "dialog_main";
constexpr const char* kPhoneSkin = "dialog_mainbank";
constexpr int kLoginName = 1000;
constexpr int kLoginPassword = 1002;
constexpr int kLoginButton = 1001;
constexpr int kPhoneNumber = 1000;
constexpr int kPhoneCall = 1013;
constexpr int kPhoneHangup = 1015;

long long NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

int Descriptor(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::atoi(value) : -1;
}

void Report(const std::string& line) {
  static const int fd = Descriptor("KIVOLA_PROBE_REPORT");
  if (fd < 0) return;
  const std::string text = line + "\n";
  ssize_t written = 0;
  while (written < static_cast<ssize_t>(text.size())) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n <= 0) return;
    written += n;
  }
}

// The paths of the shared libraries loaded now.
std::vector<std::string> LoadedLibraries() {
  std::vector<std::string> paths;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name && info->dlpi_name[0])
          static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
        return 0;
      },
      &paths);
  return paths;
}

// The process's CPU time so far (user and system).
long long CpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000LL + t.tv_usec / 1000; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

QWidget* Dialog(const char* skin) {
  for (QWidget* widget : QApplication::allWidgets()) {
    if (widget->property("skin").toString() == QLatin1String(skin)) return widget;
  }
  return nullptr;
}

QWidget* Control(QWidget* dialog, int id) {
  if (!dialog) return nullptr;
  for (QWidget* child : dialog->findChildren<QWidget*>()) {
    if (child->parentWidget() == dialog && child->property("controlId").toInt() == id) return child;
  }
  return nullptr;
}

bool Press(QWidget* control, const std::string& what) {
  auto* button = qobject_cast<QAbstractButton*>(control);
  if (!button) {
    Report("failed " + what);
    return false;
  }
  Report("pressed " + what + " " + std::to_string(NowNs()));
  button->click();
  return true;
}

QString TextOf(QWidget* control) {
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
  if (auto* box = qobject_cast<QComboBox*>(control)) return box->currentText();
  return {};
}

}  // namespace

// Reports a browser view's loads (a slot, since the view is known here only
// through Qt's meta-object system).
class PageWatch : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 public slots:
  void Loaded(bool ok) { Report(std::string(ok ? "page " : "page-failed ") + std::to_string(NowNs())); }
};

namespace {

class Probe : public QObject {
 public:
  Probe() : QObject(qApp) { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (closing_ && watched == closing_ && event->type() == QEvent::Hide) {
      closing_ = nullptr;
      Report("hidden " + std::to_string(NowNs()));
    }
    // A browser view (Qt WebEngine, known here only by its class name): its
    // page loads are reported.
    if (event->type() == QEvent::Show && watched->isWidgetType() &&
        qstrcmp(watched->metaObject()->className(), "QWebEngineView") == 0 &&
        !watched->property("kivolaProbeWatched").toBool()) {
      watched->setProperty("kivolaProbeWatched", true);
      connect(watched, SIGNAL(loadFinished(bool)), new PageWatch(watched), SLOT(Loaded(bool)));
    }
    if (!framed_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
      framed_ = true;
      // Once this paint is flushed to the screen.
      QTimer::singleShot(0, this, [this] {
        const long long now = NowNs();
        const std::vector<std::string> libraries = LoadedLibraries();
        Report("frame " + std::to_string(now) + " " + std::to_string(libraries.size()) + " " + std::to_string(CpuMs()));
        std::string names = "libraries";
        for (const std::string& path : libraries) names += " " + path;
        Report(names);
        ListenForCommands();
      });
    }
    return false;
  }

 private:
  void ListenForCommands() {
    const int fd = Descriptor("KIVOLA_PROBE_COMMANDS");
    if (fd < 0) return;
    commands_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(commands_, &QSocketNotifier::activated, this, [this, fd] {
      char chunk[512];
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n <= 0) {
        commands_->setEnabled(false);
        return;
      }
      pending_.append(chunk, static_cast<size_t>(n));
      for (size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
        const std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        Run(QString::fromStdString(line).split(' ', Qt::SkipEmptyParts));
      }
    });
  }

  void Run(const QStringList& words) {
    const QString command = words.value(0);
    if (command == "login" && words.size() == 3) {
      QWidget* login = Dialog(kLoginSkin);
      auto* name = qobject_cast<QComboBox*>(Control(login, kLoginName));
      auto* password = qobject_cast<QLineEdit*>(Control(login, kLoginPassword));
      if (!name || !password) return Report("failed login");
      name->setEditText(words[1]);
      password->setText(words[2]);
      Press(Control(login, kLoginButton), "login");
    } else if (command == "wait-main") {
      WaitForMain();
    } else if (command == "call" && words.size() == 2) {
      QWidget* phone = Dialog(kPhoneSkin);
      auto* number = qobject_cast<QComboBox*>(Control(phone, kPhoneNumber));
      if (!number) return Report("failed call");
      number->setEditText(words[1]);
      Press(Control(phone, kPhoneCall), "call");
    } else if (command == "hangup") {
      Press(Control(Dialog(kPhoneSkin), kPhoneHangup), "hangup");
    } else if (command == "check" && words.size() == 3) {
      auto* box = qobject_cast<QAbstractButton*>(Control(Dialog(words[1].toUtf8().constData()), words[2].toInt()));
      if (!box || !box->isCheckable()) return Report("failed check");
      if (!box->isChecked()) box->click();
      Report(box->isChecked() ? "checked " + std::to_string(NowNs()) : std::string("failed check"));
    } else if (command == "close") {
      QWidget* window = Dialog(kMainSkin);
      if (!window || !window->isVisible()) window = QApplication::activeWindow();
      if (!window) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* shown : windows) {
          if (shown->isVisible()) window = shown;
        }
      }
      if (!window) return Report("failed close");
      closing_ = window;
      Report("pressed close " + std::to_string(NowNs()));
      window->close();
    } else if (command == "text" && words.size() == 3) {
      Report("text " + TextOf(Control(Dialog(words[1].toUtf8().constData()), words[2].toInt())).toStdString());
    } else {
      Report("failed " + command.toStdString());
    }
  }

  void WaitForMain() {
    QWidget* main = Dialog(kMainSkin);
    if (main && main->isVisible()) return Report("main " + std::to_string(NowNs()));
    QTimer::singleShot(5, this, [this] { WaitForMain(); });
  }

  bool framed_ = false;
  QWidget* closing_ = nullptr;  // the window "close" closed, until it hides
  QSocketNotifier* commands_ = nullptr;
  std::string pending_;
};

void Install() { new Probe(); }

__attribute__((constructor)) void RegisterProbe() { qAddPreRoutine(Install); }

}  // namespace

#include "program_probe.moc"
