// The two encodings of the service's reply fields, turned into the program's
// UTF-8. Most fields arrive in code page 936; a few arrive in UTF-8 and are
// passed through the code page, as the service's own clients read them, so a
// character the code page lacks (and any malformed byte) becomes "?" and
// what the program holds is always valid UTF-8.
#pragma once

#include <string>

#include "session/text_conversion.h"

inline std::string FromServiceCp936(std::string text) {
  AnsiToUtf8(text);
  return text;
}

inline std::string FromServiceUtf8(std::string text) {
  Utf8ToAnsi(text);
  AnsiToUtf8(text);
  return text;
}
