// CUIThread: the life of one news pop-up. Each request for the news starts
// one, independent of the others; widgets live on the GUI thread only, so
// its pop-up is an ordinary window there rather than a thread of its own.
// Once the pop-up has closed the thread ends: the window goes, with its
// timers and its browser, and so does this object.
#pragma once

#include <QObject>
#include <memory>

#include "web/dial_cdr.h"

class CUIThread : public QObject {
  Q_OBJECT

 public:
  // Starts one more pop-up. `owner` holds it until it has closed, or until
  // the owner itself goes.
  static CUIThread& Start(QObject& owner);
  ~CUIThread() override;

  // The pop-up, null once it has closed.
  CDialCdr* News() const { return m_dlgNews.get(); }

 private:
  explicit CUIThread(QObject& owner);
  // Creates the pop-up, with no owner window, and shows it.
  bool InitInstance();
  // Destroys the pop-up's window.
  int ExitInstance();
  // The pop-up's window goes now, this object on the next turn of the loop.
  void End();

  std::unique_ptr<CDialCdr> m_dlgNews;
};
