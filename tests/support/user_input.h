// What a user does to a dialog's controls, as mouse clicks and key presses
// on the real widgets: press a button, click a link or a list row, type into
// a number box, pick an entry of its list.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTreeWidget>

#include "platform/dialog.h"

namespace user_input {

// Where a click hits the control: a radio button or a check box only takes
// clicks on its mark and its text, anything else in its middle.
inline QPoint ClickPoint(QWidget& control) {
  const bool radio = qobject_cast<QRadioButton*>(&control) != nullptr;
  if (!radio && !qobject_cast<QCheckBox*>(&control)) return control.rect().center();
  QStyleOptionButton option;
  option.initFrom(&control);
  option.text = static_cast<QAbstractButton&>(control).text();
  const QRect area = control.style()->subElementRect(
      radio ? QStyle::SE_RadioButtonClickRect : QStyle::SE_CheckBoxClickRect, &option, &control);
  return area.center();
}

// A left click on control `id` (a button, a link, a radio button).
inline bool Click(platform::CDialog& dialog, int id) {
  QWidget* control = dialog.Item(id);
  if (!control || !control->isVisible()) return false;
  QTest::mouseClick(control, Qt::LeftButton, {}, ClickPoint(*control));
  return true;
}

// Replaces what the box's edit holds by `text`, typed key by key.
inline void Type(QComboBox& box, const QString& text) {
  QLineEdit* edit = box.lineEdit();
  QApplication::setActiveWindow(box.window());
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

// Types `text` into the focused control key by key; a character without a
// key of its own (Chinese text from an input method) comes as a key press
// that carries it.
inline void TypeText(QWidget& control, const QString& text) {
  for (const QChar ch : text) {
    if (ch.unicode() < 0x80) {
      QTest::keyClick(&control, ch.toLatin1());
      continue;
    }
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(&control, &press);
  }
}

// Replaces what the edit holds by `text`, typed key by key.
inline void Retype(QLineEdit& edit, const QString& text) {
  edit.setFocus();
  edit.selectAll();
  QTest::keyClick(&edit, Qt::Key_Delete);
  TypeText(edit, text);
}

// Picks entry `index` of the box's list with the arrow keys, as a user
// scrolls through it.
inline void Choose(QComboBox& box, int index) {
  QApplication::setActiveWindow(box.window());
  box.setFocus();
  const Qt::Key key = box.currentIndex() < index ? Qt::Key_Down : Qt::Key_Up;
  while (box.currentIndex() != index) {
    const int before = box.currentIndex();
    QTest::keyClick(box.isEditable() ? static_cast<QWidget*>(box.lineEdit()) : &box, key);
    if (box.currentIndex() == before) return;  // the list ends
  }
}

// Clicks row `row` of a list; with Ctrl held the row is added to the selection.
inline void ClickRow(QTreeWidget& list, int row, Qt::KeyboardModifiers modifiers = {}) {
  const QRect place = list.visualItemRect(list.topLevelItem(row));
  QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, place.center());
}

}  // namespace user_input
