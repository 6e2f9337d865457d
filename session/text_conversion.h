// Conversion between UTF-8, the program's own text, and code page 936, which
// the service and some rules use. A character code page 936 cannot hold, and
// every byte that is not valid input, becomes one "?".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// In place: UTF-8 -> code page 936 (so a leading byte-order mark becomes "?").
void Utf8ToAnsi(std::string& text);
// In place: code page 936 -> UTF-8.
void AnsiToUtf8(std::string& text);

// The code page 936 bytes of UTF-8 text.
std::string Utf8ToCp936Bytes(std::string_view utf8);
// Their number: what the length checks on typed input count (a Chinese
// character counts 2).
std::size_t Cp936BytesLength(std::string_view utf8);
inline std::size_t Cp936Length(std::string_view utf8) { return Cp936BytesLength(utf8); }
