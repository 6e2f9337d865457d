#include "app/application.h"

#include <QApplication>
#include <QDir>

#include "app/login_dialog.h"
#include "app/sip_events.h"
#include "platform/message_box.h"
#include "platform/single_instance.h"
#include "platform/skin.h"
#include "platform/workers.h"
#include "session/sip_agent.h"

namespace {

// The second start raises the running instance's main window by its caption.
const QString kMainCaption = QStringLiteral("KIVOLA多功能网络电话");

}  // namespace

int CMyOrvsoftApp::InitInstance() {
  platform::SingleInstanceGuard instance;
  if (instance.AlreadyRunning()) {
    platform::MessageBox(QStringLiteral("您已经运行了KIVOLA网络电话!"));
    instance.AskRunningInstanceToRaise();
    return 0;
  }
  QObject::connect(&instance, &platform::SingleInstanceGuard::RaiseRequested,
                   [] { platform::RaiseWindowByCaption(kMainCaption); });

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
