#include "session/text_conversion.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  std::string in;
  std::string out;
};

TEST(TextConversionTest, Utf8ToAnsi) {
  const Case cases[] = {
      {"", ""},
      {"ok, 123", "ok, 123"},
      {"\xEF\xBB\xBFok", "?ok"},  // the byte-order mark has no code page 936 form
      {"，", "\xA3\xAC"},
      {"中文", "\xD6\xD0\xCE\xC4"},
      {"€", "\x80"},
      {"a\xF0\x9F\x98\x80z", "a?z"},  // one "?" per character, also outside the BMP
      {"a\xFF"
       "b",
       "a?b"},
      {"\x80\x80", "??"},       // stray continuation bytes
      {"\xC0\xAF", "??"},       // overlong
      {"\xED\xA0\x80", "???"},  // a surrogate
      {"ab\xE4\xB8", "ab??"},   // cut off at the end
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    Utf8ToAnsi(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(TextConversionTest, AnsiToUtf8) {
  const Case cases[] = {
      {"", ""},
      {"plain ASCII, 1", "plain ASCII, 1"},
      {"\xA3\xAC", "\xEF\xBC\x8C"},
      {"\xD6\xD0\xCE\xC4", "中文"},
      {"?ok", "?ok"},
      {"a\xFF"
       "b",
       "a?b"},
      {"\xD6", "?"},         // a lead byte without its trail
      {"\xD6\x20x", "? x"},  // a lead byte with a trail that cannot be one
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    AnsiToUtf8(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(TextConversionTest, OutputLongerThanTwiceTheInputIsComplete) {
  // 0x80 is one byte in code page 936 and three in UTF-8.
  std::string text(1000, '\x80');
  AnsiToUtf8(text);
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += "€";
  EXPECT_EQ(text, expected);
}

TEST(TextConversionTest, RoundTripKeepsTextCodePage936Holds) {
  const std::string original = "登陆名称: 张三, balance 12.5元";
  std::string text = original;
  Utf8ToAnsi(text);
  AnsiToUtf8(text);
  EXPECT_EQ(text, original);
}

TEST(TextConversionTest, Cp936BytesLengthCountsAChineseCharacterTwice) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0}, {"abc", 3}, {"中文", 4}, {"a中", 3}, {"\xF0\x9F\x98\x80", 1}};
  for (const auto& [text, length] : cases) EXPECT_EQ(Cp936BytesLength(text), length) << text;
  EXPECT_EQ(Utf8ToCp936Bytes("a中"), "a\xD6\xD0");
}

}  // namespace
