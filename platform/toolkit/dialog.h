// The dialog base: a window built from a dialog template, with its controls
// found by id, a message map for commands and private messages, timers by id
// and a key filter that runs before the controls see a key.
#pragma once

#include <QDialog>
#include <QString>
#include <map>
#include <memory>

#include "platform/toolkit/dialog_template.h"
#include "platform/toolkit/dialog_units.h"
#include "platform/toolkit/message_map.h"

class QKeyEvent;
class QTimer;

namespace platform {

class CDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CDialog(const DialogTemplate& dialogTemplate);
  ~CDialog() override;

  // Builds the window and its controls, then runs OnInitDialog. A template
  // with the child style becomes a page inside `parent`; others become a
  // window owned by `parent`.
  bool Create(QWidget* parent = nullptr);
  // Tells OnShowWindow when the created dialog is shown or hidden.
  void setVisible(bool visible) override;
  const DialogTemplate& Template() const { return template_; }

  QWidget* Item(int id) const;
  template <class T>
  T* Item(int id) const {
    return qobject_cast<T*>(Item(id));
  }

  void SetItemText(int id, const QString& text);
  QString ItemText(int id) const;
  void ShowItem(int id, bool show);
  bool IsItemVisible(int id) const;  // its own visibility flag, whatever the window's
  void CheckItem(int id, bool checked);
  bool IsItemChecked(int id) const;

  // Whether the message map answers a click of control `controlId`.
  bool HandlesCommand(int controlId) const;
  // Runs the handler the message map binds to the key; false when none does.
  bool Dispatch(const MessageKey& key, long* result = nullptr);
  bool SendCommand(int controlId, Notify notify) { return Dispatch(Command(controlId, notify)); }

  // Window messages to this dialog: WM_CLOSE runs OnClose, other numbers the
  // message map. SendMessage waits (and runs at once on the GUI thread),
  // PostMessage queues and returns.
  long SendMessage(unsigned message);
  void PostMessage(unsigned message);

  // Timers by id: SetTimer arms or re-arms, the timer repeats until killed.
  void SetTimer(int id, int milliseconds);
  void KillTimer(int id);
  bool IsTimerArmed(int id) const;
  int TimerInterval(int id) const;  // -1 when not armed
  // Runs the handler of an armed timer now, as if its period had passed.
  bool FireTimer(int id);

  // Ends the window the platform's default way: it is hidden and Closed()
  // is emitted. Dialogs call it at the end of their own close handling.
  void DefaultClose();

  // Converts dialog units of this dialog's font size to pixels.
  QRect MapDialogRect(int x, int y, int width, int height) const;

 signals:
  void Closed();

 protected:
  virtual bool OnInitDialog() { return true; }
  virtual MessageMap GetMessageMap() const { return {}; }
  virtual void OnTimer(int /*id*/) {}
  virtual void OnClose() { DefaultClose(); }
  // The created dialog was shown or hidden.
  virtual void OnShowWindow(bool /*shown*/) {}
  // Sees every key press aimed at this dialog or one of its controls before
  // the control does; true swallows the key.
  virtual bool PreTranslateMessage(QKeyEvent& /*event*/) { return false; }

  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override {}  // Esc never ends a dialog by itself

 private:
  void BuildControls();
  QWidget* MakeControl(const ControlSpec& control);
  void Wire(const ControlSpec& control, QWidget* widget);
  bool WalkPreTranslate(QKeyEvent& event);

  const DialogTemplate& template_;
  std::map<int, QWidget*> items_;  // owned by Qt's parent tree
  std::map<int, std::unique_ptr<QTimer>> timers_;
  bool created_ = false;
  bool closing_ = false;
  const DialogUnits units_;
};

}  // namespace platform
