/*
 * Sends every message box through one presenter pointer, read and swapped under a mutex: by
 * default a QMessageBox-backed presenter, replaced for their lifetimes by RecordingMessageBoxes or
 * RealMessageBoxes, each of which puts back the pointer it displaced when destroyed. Nested seams
 * must therefore end in reverse order of creation. MessageBox shows modally only on the GUI thread
 * outside a NoWaitScope; otherwise it posts the box to the GUI thread and answers IDOK at once.
 */
#include "platform/toolkit/message_box.h"

#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>

#include "platform/core/gui_thread.h"
#include "platform/toolkit/no_wait_scope.h"

namespace platform {

namespace {

class QtMessageBoxes : public MessageBoxPresenter {
 public:
  int Show(const MessageBoxRequest& request, QWidget* owner) override {
    QMessageBox box(owner);
    box.setTextFormat(Qt::PlainText);  // service texts are never rich text
    box.setWindowTitle(request.caption);
    box.setText(request.text);
    // Only OK/Cancel boxes get the warning icon.
    box.setIcon(request.type == MbType::OkCancel ? QMessageBox::Warning : QMessageBox::NoIcon);
    if (request.type == MbType::OkCancel) {
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    } else {
      box.setStandardButtons(QMessageBox::Ok);
    }
    // Any result but OK maps to IDCANCEL.
    return box.exec() == QMessageBox::Ok ? IDOK : IDCANCEL;
  }
};

QMutex& PresenterMutex() {
  static QMutex mutex;
  return mutex;
}

MessageBoxPresenter& RealPresenter() {
  static QtMessageBoxes real;
  return real;
}

MessageBoxPresenter*& Presenter() {
  // Set once to the real presenter; seams change this pointer, never the real object.
  static MessageBoxPresenter* current = &RealPresenter();
  return current;
}

// Swaps the presenter in use; returns the one it replaced.
MessageBoxPresenter* SwapPresenter(MessageBoxPresenter* presenter) {
  QMutexLocker lock(&PresenterMutex());
  MessageBoxPresenter* previous = Presenter();
  Presenter() = presenter;
  return previous;
}

MessageBoxPresenter* CurrentPresenter() {
  QMutexLocker lock(&PresenterMutex());
  return Presenter();
}

}  // namespace

int MessageBox(const QString& text, const QString& caption, MbType type, QWidget* owner) {
  const MessageBoxRequest request{text, caption, type};
  if (!OnGuiThread() || InNoWaitScope()) {
    // Posted with no owner, and the answer it gives is discarded, so such callers always see IDOK,
    // even for an OK/Cancel box.
    PostToGui(nullptr, [request] { CurrentPresenter()->Show(request, nullptr); });
    return IDOK;
  }
  return CurrentPresenter()->Show(request, owner);
}

void MessageBoxLater(const QString& text, const QString& caption, std::function<void()> after) {
  const MessageBoxRequest request{text, caption, MbType::Ok};
  // `after` is moved into the posted closure and runs on the GUI thread only once Show has
  // returned.
  PostToGui(nullptr, [request, after = std::move(after)] {
    CurrentPresenter()->Show(request, nullptr);
    if (after) after();
  });
}

// The presenter it replaced comes back in the destructor.
RecordingMessageBoxes::RecordingMessageBoxes() : previous_(SwapPresenter(this)) {}

RecordingMessageBoxes::~RecordingMessageBoxes() { SwapPresenter(previous_); }

int RecordingMessageBoxes::Show(const MessageBoxRequest& request, QWidget*) {
  shown.push_back(request);
  return answer;
}

// Puts the Qt presenter back even while a recorder is installed, restoring that recorder when it
// goes.
RealMessageBoxes::RealMessageBoxes() : previous_(SwapPresenter(&RealPresenter())) {}

RealMessageBoxes::~RealMessageBoxes() { SwapPresenter(previous_); }

}  // namespace platform
