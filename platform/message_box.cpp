/*
 * Shows plain-text message boxes through a replaceable presenter. The slot holds the Qt presenter
 * unless a RecordingMessageBoxes object has put itself in, and the mutex guards each read and swap
 * of the slot. Calls from other threads are posted to the GUI thread, which looks up the presenter
 * only when the posted work runs.
 */
#include "platform/message_box.h"

#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>

#include "platform/gui_thread.h"

namespace platform {

namespace {

class QtMessageBoxes : public MessageBoxPresenter {
 public:
  int Show(const MessageBoxRequest& request, QWidget* owner) override {
    QMessageBox box(owner);
    box.setTextFormat(Qt::PlainText);  // service texts are never rich text
    box.setWindowTitle(request.caption);
    box.setText(request.text);
    box.setIcon(request.type == MbType::OkCancel ? QMessageBox::Warning : QMessageBox::NoIcon);
    if (request.type == MbType::OkCancel) {
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    } else {
      box.setStandardButtons(QMessageBox::Ok);
    }
    // Any other way out, such as Cancel or closing the box, counts as IDCANCEL.
    return box.exec() == QMessageBox::Ok ? IDOK : IDCANCEL;
  }
};

QMutex& PresenterMutex() {
  static QMutex mutex;
  return mutex;
}

MessageBoxPresenter*& Presenter() {
  static QtMessageBoxes real;
  static MessageBoxPresenter* current = &real;
  return current;
}

MessageBoxPresenter* CurrentPresenter() {
  QMutexLocker lock(&PresenterMutex());
  return Presenter();
}

}  // namespace

int MessageBox(const QString& text, const QString& caption, MbType type, QWidget* owner) {
  const MessageBoxRequest request{text, caption, type};
  if (!OnGuiThread()) {
    PostToGui(nullptr, [request] { CurrentPresenter()->Show(request, nullptr); });
    // Returns at once without waiting for the user, and the owner is not passed across threads, so
    // the box appears with no parent.
    return IDOK;
  }
  return CurrentPresenter()->Show(request, owner);
}

void MessageBoxLater(const QString& text, const QString& caption, std::function<void()> after) {
  const MessageBoxRequest request{text, caption, MbType::Ok};
  PostToGui(nullptr, [request, after = std::move(after)] {
    CurrentPresenter()->Show(request, nullptr);
    if (after) after();
  });
}

RecordingMessageBoxes::RecordingMessageBoxes() {
  QMutexLocker lock(&PresenterMutex());
  previous_ = Presenter();
  // The previous presenter is kept and put back on destruction, so recorders nest.
  Presenter() = this;
}

RecordingMessageBoxes::~RecordingMessageBoxes() {
  QMutexLocker lock(&PresenterMutex());
  Presenter() = previous_;
}

int RecordingMessageBoxes::Show(const MessageBoxRequest& request, QWidget*) {
  shown.push_back(request);
  return answer;
}

}  // namespace platform
