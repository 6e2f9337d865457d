// A number box whose first entry, "从通讯录选择号码...", asks the address
// book for a number (the callback page's other number, the SMS page's
// recipient). Choosing the entry shows the book on the page's behalf and,
// a second later, takes the entry's text out of the box; a number the book
// hands over within that second stays, because the hand-over ends the
// clearing.
#pragma once

#include <QString>
#include <string>

class QComboBox;

namespace platform {
class CDialog;
}

class AddressBookPick {
 public:
  // `timerId` is the page's timer for the clearing; `mode` the address-book
  // mode the page asks in ("callback", "sms").
  AddressBookPick(platform::CDialog& page, int timerId, std::string mode);

  // The box's selection changed: its chosen entry decides.
  void OnSelectionChanged(QComboBox& box);
  // The page's timer `id`; true when it was the clearing's.
  bool OnTimer(int id, QComboBox& box);
  // The number the address book hands over.
  void HandOver(QComboBox& box, const QString& number);

  static constexpr int kClearMs = 1000;

 private:
  platform::CDialog& page_;
  const int timerId_;
  const std::string mode_;
};
