#include "web/ui_thread.h"

CUIThread::CUIThread(QObject& owner) : QObject(&owner), m_dlgNews(std::make_unique<CDialCdr>()) {}

CUIThread::~CUIThread() = default;

CUIThread& CUIThread::Start(QObject& owner) {
  auto* thread = new CUIThread(owner);  // owned by `owner` through Qt's parent tree
  // Ends after the close handling has returned, never inside it.
  connect(thread->m_dlgNews.get(), &platform::CDialog::Closed, thread, &CUIThread::End, Qt::QueuedConnection);
  if (!thread->InitInstance()) thread->End();
  return *thread;
}

void CUIThread::End() {
  ExitInstance();
  deleteLater();
}

bool CUIThread::InitInstance() {
  if (!m_dlgNews->Create(nullptr)) return false;
  m_dlgNews->show();
  return true;
}

int CUIThread::ExitInstance() {
  m_dlgNews.reset();
  return 0;
}
