// The one way a modeless pop-up is opened: the earlier object of that kind
// goes (open or closed), a new one takes the registry slot, and its window is
// created owned by the opener and shown. The opener keeps the object, so
// nothing leaks and nothing is freed twice; the slot is only an observer.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

template <class Popup>
Popup& ShowPopupDialog(std::unique_ptr<Popup>& owned, Popup*& slot, QWidget* parent) {
  // The slot is cleared before the old object goes, so its destructor and
  // anyone it notifies never see a half-destroyed window there.
  slot = nullptr;
  owned.reset();
  owned = std::make_unique<Popup>();
  slot = owned.get();
  owned->Create(parent);
  owned->show();
  return *owned;
}

// The same, for a pop-up that is freed once it has closed, after its close
// handling has returned; a pop-up opened since is a new object and stays.
// `opener` holds `owned` and outlives the connection.
template <class Popup>
Popup& ShowPopupDialogFreedOnClose(std::unique_ptr<Popup>& owned, Popup*& slot, QWidget* opener) {
  Popup& popup = ShowPopupDialog(owned, slot, opener);
  QObject::connect(
      &popup, &Popup::Closed, opener,
      [&owned, closed = QPointer<Popup>(&popup)] {
        if (closed && owned.get() == closed.data()) owned.reset();
      },
      Qt::QueuedConnection);
  return popup;
}
