// A user at the program's message boxes. A modal box runs its own event
// loop, so the user acts from inside it: whenever a QMessageBox shows, it
// reads it and presses its OK button with the mouse. While the first box is
// up, `look` runs first (it may wait for other things meanwhile).
#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

class QMessageBox;

class MessageBoxUser {
 public:
  using Look = std::function<void(QMessageBox&)>;

  explicit MessageBoxUser(Look look = {});

  // The boxes whose OK was pressed, in order.
  int Pressed() const { return static_cast<int>(texts_.size()); }
  const std::vector<QString>& Texts() const { return texts_; }
  QString OkText() const { return okText_; }

 private:
  void Poll();
  void Answer(QMessageBox* box);

  Look look_;
  QTimer poll_;
  std::vector<QPointer<QMessageBox>> seen_;
  std::vector<QString> texts_;
  QString okText_;
};
