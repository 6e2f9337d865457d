// The anchor of the start-up and memory benchmarks: a bare Qt 6 dialog about
// the login window's size, nothing else. With --engine it also brings up an
// idle SIP engine, loaded from its module as the program does: an idle engine
// plus a bare window, the least the program can weigh after login.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>
#include <memory>

#include "sip/engine.h"

namespace {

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
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel("name"));
  layout->addWidget(new QLineEdit);
  layout->addWidget(new QPushButton("OK"));
  dialog.resize(218, 486);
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
