// The message map: a table from (control id, notification) or from a private
// message to a member function of the dialog that handles it.
#pragma once

#include <functional>
#include <span>

namespace platform {

class CDialog;

enum class Notify {
  Clicked,     // buttons, check boxes, radio buttons, clicked statics
  SelChange,   // combo box: the user picked an item
  EditChange,  // combo box or edit: the user changed the text
  DoubleClick, // list view
  ItemChanged, // list view selection
};

// Window messages that are not commands.
inline constexpr unsigned WM_CLOSE = 0x0010;
inline constexpr unsigned WM_USER = 0x0400;

struct MessageKey {
  enum class Type { Command, Message } type;
  int id;         // control id, or the message number
  Notify notify;  // commands only

  friend bool operator==(const MessageKey&, const MessageKey&) = default;
};

constexpr MessageKey Command(int controlId, Notify notify) {
  return {MessageKey::Type::Command, controlId, notify};
}
constexpr MessageKey Message(unsigned message) {
  return {MessageKey::Type::Message, static_cast<int>(message), Notify::Clicked};
}

struct MessageMapEntry {
  MessageKey key;
  std::function<long(CDialog&)> handler;
};

// Binds a member function as the handler of a key. Handlers return void or
// long (the message result).
template <class D>
MessageMapEntry On(MessageKey key, void (D::*handler)()) {
  return {key, [handler](CDialog& dialog) {
            (static_cast<D&>(dialog).*handler)();
            return 0L;
          }};
}
template <class D>
MessageMapEntry On(MessageKey key, long (D::*handler)()) {
  return {key, [handler](CDialog& dialog) { return (static_cast<D&>(dialog).*handler)(); }};
}

using MessageMap = std::span<const MessageMapEntry>;

}  // namespace platform
