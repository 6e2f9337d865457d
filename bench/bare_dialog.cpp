// The anchor of the start-up and memory benchmarks: a bare Qt 6 dialog with
// the login window's controls, of the same kinds, number, texts and places
// (plain Qt widgets: no skin, no font of the program's, none of its code),
// so it costs what any Qt program with that window would. With --engine it
// also brings up an idle SIP engine, loaded from its module as the program
// does: an idle engine plus a bare window, the least the program can weigh
// after login.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstring>
#include <memory>

#include "sip/engine.h"

namespace {

enum class Kind { Button, NameBox, PasswordEdit, CheckBox, Label };

struct Control {
  Kind kind;
  const char* text;
  int x, y, width, height;  // dialog units, as the login window's template has them
  bool hidden;
};

constexpr Control kLoginControls[] = {
    {Kind::Button, "", 22, 190, 101, 18, false},
    {Kind::NameBox, "登录账号", 22, 128, 101, 14, false},
    {Kind::PasswordEdit, "登录密码", 22, 150, 101, 14, false},
    {Kind::CheckBox, "保存账号", 22, 170, 50, 11, false},
    {Kind::CheckBox, "保存密码", 80, 170, 50, 11, false},
    {Kind::Label, "删除信息", 22, 232, 40, 10, false},
    {Kind::Label, "找回密码", 88, 232, 40, 10, false},
    {Kind::Label, "免费注册用户", 10, 282, 60, 10, false},
    {Kind::Label, "访问官方网站", 80, 282, 60, 10, false},
    {Kind::Label, "", 22, 190, 101, 18, true},  // the busy animation
    {Kind::Label, "", 8, 214, 129, 12, false},  // the status line
    {Kind::Button, "", 100, 2, 40, 12, true},   // the title mark
};
constexpr int kDialogWidth = 145;
constexpr int kDialogHeight = 299;

// The desktop's dialog base units at 9 points: 7 x 15 pixels.
int PixelsX(int units) { return (2 * units * 7 + 4) / 8; }
int PixelsY(int units) { return (2 * units * 15 + 8) / 16; }

QWidget* Make(const Control& control, QWidget* parent) {
  const QString text = QString::fromUtf8(control.text);
  switch (control.kind) {
    case Kind::Button:
      return new QPushButton(text, parent);
    case Kind::NameBox: {
      auto* box = new QComboBox(parent);
      box->setEditable(true);
      box->lineEdit()->setPlaceholderText(text);
      return box;
    }
    case Kind::PasswordEdit: {
      auto* edit = new QLineEdit(parent);
      edit->setEchoMode(QLineEdit::Password);
      edit->setPlaceholderText(text);
      return edit;
    }
    case Kind::CheckBox:
      return new QCheckBox(text, parent);
    case Kind::Label:
      return new QLabel(text, parent);
  }
  return new QWidget(parent);
}

class Silent : public sip::Callbacks {
 public:
  void OnIncomingCall(int, int) override {}
  void OnCallState(int) override {}
  void OnCallMediaState(int) override {}
  void OnPager(const sip::PagerInfo&) override {}
  void OnRegState(const sip::RegInfo&) override {}
  void OnCallTransferStatus(int, int, const std::string&, bool, bool*) override {}
  void OnRecorderFailed(int) override {}
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QDialog dialog;
  dialog.setWindowTitle("bare dialog");
  for (const Control& control : kLoginControls) {
    QWidget* widget = Make(control, &dialog);
    widget->setGeometry(PixelsX(control.x), PixelsY(control.y), PixelsX(control.width), PixelsY(control.height));
    widget->setVisible(!control.hidden);
  }
  dialog.setFixedSize(PixelsX(kDialogWidth), PixelsY(kDialogHeight));
  dialog.show();

  Silent callbacks;
  std::unique_ptr<sip::Engine> engine;
  if (argc > 1 && std::strcmp(argv[1], "--engine") == 0) {
    QTimer::singleShot(0, [&] {
      engine = sip::Engine::Create();
      sip::EngineConfig config;
      config.userAgent = "bare";
      config.bindAddress = "127.0.0.1";
      if (!engine || engine->Init(config, &callbacks) != 0 || engine->Start() != 0) QApplication::exit(1);
    });
  }
  const int result = QApplication::exec();
  if (engine) engine->Destroy();
  return result;
}
