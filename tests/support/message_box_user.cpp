#include "tests/support/message_box_user.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "tests/support/ready_bound.h"

MessageBoxUser::MessageBoxUser(Look look) : look_(std::move(look)) {
  QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
  poll_.start(5);
}

void MessageBoxUser::Poll() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(window);
    if (!box || !box->isVisible()) continue;
    if (std::find(seen_.begin(), seen_.end(), box) != seen_.end()) continue;
    seen_.emplace_back(box);
    // Answered from the event loop, so this poll can see a box that opens
    // while `look` waits.
    const QPointer<QMessageBox> shown(box);
    QTimer::singleShot(0, [this, shown] {
      if (shown) Answer(shown);
    });
  }
}

void MessageBoxUser::Answer(QMessageBox* box) {
  QAbstractButton* ok = box->button(QMessageBox::Ok);
  if (!ok) return;
  const QString text = box->text();
  if (texts_.empty()) {
    okText_ = ok->text();
    if (look_) look_(*box);
  }
  texts_.push_back(text);
  // A user clicks a button they can see: a box that shows before its layout
  // has run (on a busy machine) has an OK button of no height, where a click
  // at its middle misses it.
  const QPointer<QAbstractButton> button(ok);
  if (!QTest::qWaitFor([&] { return !button || (button->isVisible() && !button->rect().isEmpty()); },
                       kivola::test::kReadyMs))
    return;
  if (button) QTest::mouseClick(button, Qt::LeftButton);
}
