// The length limit of an edit control, as the desktop's edits keep it: a
// character typed past the limit is refused, and a paste (or an input
// method's text) is cut at a whole character to what fits. What counts is
// the caller's: characters, or the bytes of some encoding of the text.
#pragma once

#include <QString>
#include <cstddef>
#include <optional>
#include <string_view>

namespace platform {

// How long a text counts against a limit; the text as UTF-8.
using TextLength = std::size_t (*)(std::string_view utf8);

// `text` with the cursor at `cursor`.
struct EditedText {
  QString text;
  int cursor = 0;
};

// The edit held `before` and now holds `after`, with the cursor at `cursor`
// just past what was put in. What it may hold: `after` when that fits or
// when nothing was put in (taking text away is always allowed); otherwise
// `after` with the inserted text cut at a whole character to fit; and when
// not one character of it fits, nullopt: the change is refused.
std::optional<EditedText> FitToLimit(const QString& before, const QString& after, int cursor,
                                     std::size_t limit, TextLength length);

// The length of `text` by `length`; its UTF-16 units when `length` is null.
std::size_t LengthOf(const QString& text, TextLength length);

}  // namespace platform
