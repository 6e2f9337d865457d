#include "session/text_conversion.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace {

constexpr const char* kCp936 = "CP936";

// One descriptor per direction and thread: opening one costs more than a
// typical conversion.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (Valid()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t Handle() const { return cd_; }

 private:
  iconv_t cd_;
};

// Length of the well-formed UTF-8 sequence at the start of `in`, 0 when it is
// not one (overlong forms, surrogates and values past U+10FFFF included).
std::size_t Utf8SequenceLength(std::string_view in) {
  const auto byte = [&in](std::size_t i) { return static_cast<unsigned char>(in[i]); };
  const auto trail = [&](std::size_t i) { return i < in.size() && (byte(i) & 0xC0) == 0x80; };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return trail(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!trail(1) || !trail(2)) return 0;
    if (lead == 0xE0 && byte(1) < 0xA0) return 0;
    if (lead == 0xED && byte(1) >= 0xA0) return 0;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!trail(1) || !trail(2) || !trail(3)) return 0;
    if (lead == 0xF0 && byte(1) < 0x90) return 0;
    if (lead == 0xF4 && byte(1) >= 0x90) return 0;
    return 4;
  }
  return 0;
}

// Length of the code page 936 character at the start of `in`, 0 when the
// bytes are not one: one byte below 0x81, else a lead 0x81..0xFE and a trail
// 0x40..0xFE other than 0x7F.
std::size_t Cp936SequenceLength(std::string_view in) {
  const auto lead = static_cast<unsigned char>(in[0]);
  if (lead < 0x80) return 1;
  if (lead == 0x80) return 1;  // the euro sign
  if (lead == 0xFF || in.size() < 2) return 0;
  const auto trail = static_cast<unsigned char>(in[1]);
  return (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) ? 2 : 0;
}

using SequenceLength = std::size_t (*)(std::string_view);

// Converts all of `in`; where the converter stops at a character it cannot
// take, writes "?" for that character (or for one byte of malformed input)
// and goes on after it, so every round makes progress.
std::string Convert(const Converter& converter, SequenceLength sequenceLength, std::string_view in) {
  std::string out;
  if (!converter.Valid()) {
    out.assign(in.size(), '?');
    return out;
  }
  iconv(converter.Handle(), nullptr, nullptr, nullptr, nullptr);
  out.resize(in.size() * 2 + 16);
  char* inPtr = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  std::size_t written = 0;
  while (inLeft > 0) {
    char* outPtr = out.data() + written;
    std::size_t outLeft = out.size() - written;
    const std::size_t result = iconv(converter.Handle(), &inPtr, &inLeft, &outPtr, &outLeft);
    written = out.size() - outLeft;
    if (result != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ or EINVAL: an unconvertible character, malformed bytes, or a
    // sequence cut off at the end.
    const std::size_t length = sequenceLength(std::string_view(inPtr, inLeft));
    const std::size_t skip = length == 0 ? 1 : std::min(length, inLeft);
    if (written == out.size()) out.resize(out.size() * 2);
    out[written++] = '?';
    inPtr += skip;
    inLeft -= skip;
    iconv(converter.Handle(), nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(written);
  return out;
}

const Converter& ToCp936() {
  thread_local const Converter converter(kCp936, "UTF-8");
  return converter;
}

const Converter& FromCp936() {
  thread_local const Converter converter("UTF-8", kCp936);
  return converter;
}

}  // namespace

std::string Utf8ToCp936Bytes(std::string_view utf8) { return Convert(ToCp936(), Utf8SequenceLength, utf8); }

std::size_t Cp936BytesLength(std::string_view utf8) { return Utf8ToCp936Bytes(utf8).size(); }

void Utf8ToAnsi(std::string& text) { text = Utf8ToCp936Bytes(text); }

void AnsiToUtf8(std::string& text) { text = Convert(FromCp936(), Cp936SequenceLength, text); }
