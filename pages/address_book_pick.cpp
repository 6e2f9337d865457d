/*
 * Choosing the address-book entry switches the main window to the address book and starts the
 * page's one-second timer. When that timer fires, it blanks the box's edit. A number handed over
 * before then kills the timer first, so the number stays.
 */
#include "pages/address_book_pick.h"

#include <QComboBox>

#include "pages/calling/dial_rules.h"
#include "platform/toolkit/dialog.h"

AddressBookPick::AddressBookPick(platform::CDialog& page, int timerId, std::string mode)
    : page_(page), timerId_(timerId), mode_(std::move(mode)) {}

void AddressBookPick::OnSelectionChanged(QComboBox& box) {
  const QString chosen = box.itemText(box.currentIndex());
  // Any other choice, such as a recent number from the list, is left in the box as it is.
  if (chosen.toStdString() != kPickFromAddressBookEntry) return;
  PickFromAddressBook(mode_);
  page_.SetTimer(timerId_, kClearMs);
}

bool AddressBookPick::OnTimer(int id, QComboBox& box) {
  if (id != timerId_) return false;
  page_.KillTimer(timerId_);
  // So that the entry's text does not stay in the box.
  box.setEditText(QString());
  return true;
}

void AddressBookPick::HandOver(QComboBox& box, const QString& number) {
  page_.KillTimer(timerId_);
  box.setEditText(number);
}
