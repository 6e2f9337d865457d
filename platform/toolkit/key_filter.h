// The key filter most pages and pop-ups share: Esc and Enter would end or
// submit a dialog, so they are swallowed; every other key goes on.
#pragma once

#include <QKeyEvent>

inline bool IsEscOrEnter(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return true;
    default:
      return false;
  }
}
