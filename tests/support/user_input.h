// What a user does to a dialog's controls, as mouse clicks and key presses
// on the real widgets: press a button, click a link or a list row, type into
// a number box, pick an entry of its list.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTreeWidget>
#include <QVariant>
#include <vector>

#include "platform/toolkit/dialog.h"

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

// The control id of the dialog control that holds `widget` (a combo box's
// edit field counts as the box); -1 for none.
inline int ControlIdOf(const QWidget* widget) {
  for (; widget; widget = widget->parentWidget()) {
    const QVariant id = widget->property("controlId");
    if (id.isValid()) return id.toInt();
    if (widget->isWindow()) break;
  }
  return -1;
}

// Presses `key` on whatever holds the keyboard focus, as the keyboard does.
inline void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
  QWidget* focus = QApplication::focusWidget();
  if (focus) QTest::keyClick(focus, key, modifiers);
}

// The controls of `dialog` that Tab visits, by id, from control `first` on:
// the focus starts there and Tab is pressed until it comes back to `first`
// or leaves the dialog (a page hands it on to its window), at most `limit`
// presses.
inline std::vector<int> TabOrder(platform::CDialog& dialog, int first, int limit = 40) {
  QApplication::setActiveWindow(dialog.window());
  QWidget* start = dialog.Item(first);
  if (!start) return {};
  start->setFocus(Qt::TabFocusReason);
  std::vector<int> order{ControlIdOf(QApplication::focusWidget())};
  for (int press = 0; press < limit; ++press) {
    PressKey(Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !dialog.isAncestorOf(focus)) break;
    const int id = ControlIdOf(focus);
    if (id == first) break;
    order.push_back(id);
  }
  return order;
}

// The first control of `window` that Tab stops at, in its focus chain.
inline QWidget* FirstTabStop(QWidget& window) {
  for (QWidget* widget = window.nextInFocusChain(); widget && widget != &window; widget = widget->nextInFocusChain()) {
    if (window.isAncestorOf(widget) && widget->isVisible() && widget->isEnabled() &&
        (widget->focusPolicy() & Qt::TabFocus)) {
      return widget;
    }
  }
  return nullptr;
}

// Puts the focus on `target` as a keyboard user does: Tab from its window's
// first stop until it is there, at most `limit` presses.
inline bool TabTo(QWidget& target, int limit = 80) {
  QWidget& window = *target.window();
  QApplication::setActiveWindow(&window);
  QWidget* first = FirstTabStop(window);
  if (!first) return false;
  first->setFocus(Qt::TabFocusReason);
  for (int press = 0; press < limit && QApplication::focusWidget() != &target; ++press) PressKey(Qt::Key_Tab);
  return QApplication::focusWidget() == &target;
}

// Clicks row `row` of a list; with Ctrl held the row is added to the selection.
inline void ClickRow(QTreeWidget& list, int row, Qt::KeyboardModifiers modifiers = {}) {
  const QRect place = list.visualItemRect(list.topLevelItem(row));
  QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, place.center());
}

}  // namespace user_input
