#include "app/application.h"

#include <QApplication>
#include <QDir>

#include "app/login_dialog.h"
#include "app/run_records.h"
#include "app/sip_events.h"
#include "platform/core/workers.h"
#include "platform/toolkit/message_box.h"
#include "platform/toolkit/single_instance.h"
#include "platform/toolkit/skin.h"
#include "platform/toolkit/translations.h"
#include "resources/program_icon.h"
#include "session/sip_agent.h"

namespace {

// The second start raises the running instance's main window by its caption.
const QString kMainCaption = QStringLiteral("KIVOLA多功能网络电话");

}  // namespace

int CMyOrvsoftApp::InitInstance() {
  // The run starts from the records' one definition of fresh.
  ResetRunRecords();
  // Qt's own texts (box buttons, edit menus) in Chinese like every other text.
  platform::LoadQtTranslations();
  // Every window without an icon of its own (the message boxes, the first of
  // them shown just below) carries the program's, as the login and main
  // windows do.
  QApplication::setWindowIcon(resources::LoadProgramIcon());
  platform::SingleInstanceGuard instance;
  if (instance.AlreadyRunning()) {
    platform::MessageBox(QStringLiteral("您已经运行了KIVOLA网络电话!"));
    instance.AskRunningInstanceToRaise();
    return 0;
  }
  QObject::connect(&instance, &platform::SingleInstanceGuard::RaiseRequested,
                   [] { platform::RaiseWindowByCaption(kMainCaption); });

  // The run ends only when the login window closes. Qt would also end it when
  // the last window without an owner closes: the main window is owned by the
  // hidden login window, so dismissing any box without an owner (a notice of
  // the service, a queued database box) would end the program.
  QApplication::setQuitOnLastWindowClosed(false);

  platform::dsLoadSkin(QDir::currentPath() + "/Skin", 0);

  int result = 0;
  {
    CMyOrvsoftDlg login;
    QObject::connect(&login, &platform::CDialog::Closed, qApp, &QApplication::quit);
    login.Create(nullptr);
    login.show();
    result = QApplication::exec();
    // Workers may still write into the windows and databases: stop them first.
    platform::Workers::Instance().AbortAndJoin();
    DestroySipAgent();
  }
  ExitInstance();
  return result;
}

void CMyOrvsoftApp::ExitInstance() { platform::dsExitSkin(); }
