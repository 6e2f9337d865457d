/*
 * Computes MD5 digests and the lowercase hex tokens built from them. Init loads the starting
 * state, Update gathers input in a 64-byte buffer and runs Transform on each full block, and Final
 * pads the message, appends its bit length, writes the state out as the digest and wipes the
 * context. HexDigest converts text to code page 936 bytes before hashing, and MakeWebToken hashes
 * a password followed by a user name this way.
 */
#include "session/md5.h"

#include <algorithm>

#include "session/text_conversion.h"

namespace {

constexpr std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (~x & z); }
constexpr std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & z) | (y & ~z); }
constexpr std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
constexpr std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }
// Shifts by 32 - n, so n must lie from 1 to 31; every shift used here does.
constexpr std::uint32_t RotateLeft(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

using Round = std::uint32_t (*)(std::uint32_t, std::uint32_t, std::uint32_t);

// One operation: a gains the round function, the message word and the constant, is rotated by s
// and then gains b. Transform rotates which register plays a, so each of the four is updated in
// turn.
inline void Step(Round f, std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t x, int s,
                 std::uint32_t ac) {
  a += f(b, c, d) + x + ac;
  a = RotateLeft(a, s) + b;
}

// A 0x80 byte followed by zeros; Final takes between 1 and 64 bytes of it.
constexpr std::array<unsigned char, 64> kPadding = {0x80};

}  // namespace

CMD5Crypt::CMD5Crypt() { Init(); }

// Clears the state and any buffered input on destruction as well.
CMD5Crypt::~CMD5Crypt() { m_context = Context{}; }

void CMD5Crypt::Init() {
  m_context.count = {0, 0};
  m_context.state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  m_context.buffer.fill(0);
}

void CMD5Crypt::Update(const unsigned char* input, std::size_t length) {
  // Bytes already waiting in the buffer: count holds the message length in bits, so it is shifted
  // by 3 and taken modulo 64.
  std::size_t index = (m_context.count[0] >> 3) & 0x3F;
  const std::uint64_t bits = static_cast<std::uint64_t>(length) << 3;
  // count is a bit count split over two 32-bit words. A wrap of the low word carries into the high
  // one: 0xFFFFFFF8 plus 8 bits gives 0 and raises count[1].
  const std::uint32_t low = m_context.count[0] + static_cast<std::uint32_t>(bits);
  if (low < m_context.count[0]) ++m_context.count[1];
  m_context.count[0] = low;
  m_context.count[1] += static_cast<std::uint32_t>(bits >> 32);

  // With 60 bytes waiting and 10 new, 4 complete the buffer, which is transformed; no whole block
  // remains, and the last 6 bytes start a new buffer.
  const std::size_t partLength = 64 - index;
  std::size_t i = 0;
  if (length >= partLength) {
    std::copy(input, input + partLength, m_context.buffer.begin() + index);
    Transform(m_context.state, m_context.buffer.data());
    for (i = partLength; i + 63 < length; i += 64) Transform(m_context.state, input + i);
    index = 0;
  }
  std::copy(input + i, input + length, m_context.buffer.begin() + index);
}

void CMD5Crypt::Final(std::array<unsigned char, 16>& digest) {
  unsigned char bits[8];
  // The length is encoded before padding because the padding's own Update calls raise count.
  Encode(bits, m_context.count.data(), 8);
  const std::size_t index = (m_context.count[0] >> 3) & 0x3f;
  // Pads to 56 bytes past a 64-byte boundary, leaving room for the 8 length bytes. Index 10 takes
  // 46 bytes; index 60 takes 60, reaching 120, which is 56 past the boundary at 64.
  const std::size_t padLength = index < 56 ? 56 - index : 120 - index;
  Update(kPadding.data(), padLength);
  Update(bits, 8);
  Encode(digest.data(), m_context.state.data(), 16);
  // Nothing of the input stays behind.
  m_context = Context{};
}

void CMD5Crypt::Transform(std::array<std::uint32_t, 4>& state, const unsigned char* block) {
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  std::uint32_t x[16];
  Decode(x, block, 64);

  // Round 1
  Step(F, a, b, c, d, x[0], 7, 0xd76aa478);
  Step(F, d, a, b, c, x[1], 12, 0xe8c7b756);
  Step(F, c, d, a, b, x[2], 17, 0x242070db);
  Step(F, b, c, d, a, x[3], 22, 0xc1bdceee);
  Step(F, a, b, c, d, x[4], 7, 0xf57c0faf);
  Step(F, d, a, b, c, x[5], 12, 0x4787c62a);
  Step(F, c, d, a, b, x[6], 17, 0xa8304613);
  Step(F, b, c, d, a, x[7], 22, 0xfd469501);
  Step(F, a, b, c, d, x[8], 7, 0x698098d8);
  Step(F, d, a, b, c, x[9], 12, 0x8b44f7af);
  Step(F, c, d, a, b, x[10], 17, 0xffff5bb1);
  Step(F, b, c, d, a, x[11], 22, 0x895cd7be);
  Step(F, a, b, c, d, x[12], 7, 0x6b901122);
  Step(F, d, a, b, c, x[13], 12, 0xfd987193);
  Step(F, c, d, a, b, x[14], 17, 0xa679438e);
  Step(F, b, c, d, a, x[15], 22, 0x49b40821);

  // Round 2
  Step(G, a, b, c, d, x[1], 5, 0xf61e2562);
  Step(G, d, a, b, c, x[6], 9, 0xc040b340);
  Step(G, c, d, a, b, x[11], 14, 0x265e5a51);
  Step(G, b, c, d, a, x[0], 20, 0xe9b6c7aa);
  Step(G, a, b, c, d, x[5], 5, 0xd62f105d);
  Step(G, d, a, b, c, x[10], 9, 0x02441453);
  Step(G, c, d, a, b, x[15], 14, 0xd8a1e681);
  Step(G, b, c, d, a, x[4], 20, 0xe7d3fbc8);
  Step(G, a, b, c, d, x[9], 5, 0x21e1cde6);
  Step(G, d, a, b, c, x[14], 9, 0xc33707d6);
  Step(G, c, d, a, b, x[3], 14, 0xf4d50d87);
  Step(G, b, c, d, a, x[8], 20, 0x455a14ed);
  Step(G, a, b, c, d, x[13], 5, 0xa9e3e905);
  Step(G, d, a, b, c, x[2], 9, 0xfcefa3f8);
  Step(G, c, d, a, b, x[7], 14, 0x676f02d9);
  Step(G, b, c, d, a, x[12], 20, 0x8d2a4c8a);

  // Round 3
  Step(H, a, b, c, d, x[5], 4, 0xfffa3942);
  Step(H, d, a, b, c, x[8], 11, 0x8771f681);
  Step(H, c, d, a, b, x[11], 16, 0x6d9d6122);
  Step(H, b, c, d, a, x[14], 23, 0xfde5380c);
  Step(H, a, b, c, d, x[1], 4, 0xa4beea44);
  Step(H, d, a, b, c, x[4], 11, 0x4bdecfa9);
  Step(H, c, d, a, b, x[7], 16, 0xf6bb4b60);
  Step(H, b, c, d, a, x[10], 23, 0xbebfbc70);
  Step(H, a, b, c, d, x[13], 4, 0x289b7ec6);
  Step(H, d, a, b, c, x[0], 11, 0xeaa127fa);
  Step(H, c, d, a, b, x[3], 16, 0xd4ef3085);
  Step(H, b, c, d, a, x[6], 23, 0x04881d05);
  Step(H, a, b, c, d, x[9], 4, 0xd9d4d039);
  Step(H, d, a, b, c, x[12], 11, 0xe6db99e5);
  Step(H, c, d, a, b, x[15], 16, 0x1fa27cf8);
  Step(H, b, c, d, a, x[2], 23, 0xc4ac5665);

  // Round 4
  Step(I, a, b, c, d, x[0], 6, 0xf4292244);
  Step(I, d, a, b, c, x[7], 10, 0x432aff97);
  Step(I, c, d, a, b, x[14], 15, 0xab9423a7);
  Step(I, b, c, d, a, x[5], 21, 0xfc93a039);
  Step(I, a, b, c, d, x[12], 6, 0x655b59c3);
  Step(I, d, a, b, c, x[3], 10, 0x8f0ccc92);
  Step(I, c, d, a, b, x[10], 15, 0xffeff47d);
  Step(I, b, c, d, a, x[1], 21, 0x85845dd1);
  Step(I, a, b, c, d, x[8], 6, 0x6fa87e4f);
  Step(I, d, a, b, c, x[15], 10, 0xfe2ce6e0);
  Step(I, c, d, a, b, x[6], 15, 0xa3014314);
  Step(I, b, c, d, a, x[13], 21, 0x4e0811a1);
  Step(I, a, b, c, d, x[4], 6, 0xf7537e82);
  Step(I, d, a, b, c, x[11], 10, 0xbd3af235);
  Step(I, c, d, a, b, x[2], 15, 0x2ad7d2bb);
  Step(I, b, c, d, a, x[9], 21, 0xeb86d391);

  // Adding to the saved state, rather than replacing it, chains each block's result into the next.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

// Writes each word low byte first; length counts bytes and is a multiple of four.
void CMD5Crypt::Encode(unsigned char* output, const std::uint32_t* input, std::size_t length) {
  for (std::size_t i = 0, j = 0; j < length; ++i, j += 4) {
    output[j] = static_cast<unsigned char>(input[i] & 0xff);
    output[j + 1] = static_cast<unsigned char>((input[i] >> 8) & 0xff);
    output[j + 2] = static_cast<unsigned char>((input[i] >> 16) & 0xff);
    output[j + 3] = static_cast<unsigned char>((input[i] >> 24) & 0xff);
  }
}

void CMD5Crypt::Decode(std::uint32_t* output, const unsigned char* input, std::size_t length) {
  for (std::size_t i = 0, j = 0; j < length; ++i, j += 4) {
    output[i] = static_cast<std::uint32_t>(input[j]) | (static_cast<std::uint32_t>(input[j + 1]) << 8) |
                (static_cast<std::uint32_t>(input[j + 2]) << 16) | (static_cast<std::uint32_t>(input[j + 3]) << 24);
  }
}

void CMD5Crypt::HexDigestBytes(const unsigned char* bytes, std::size_t length, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Starts afresh, because Final leaves the context zeroed rather than initialised.
  Init();
  Update(bytes, length);
  std::array<unsigned char, 16> digest{};
  Final(digest);
  // Appends 32 lowercase hex digits to out without clearing what it already holds.
  for (const unsigned char byte : digest) {
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0f]);
  }
}

void CMD5Crypt::HexDigest(const std::string& text, std::string& out) {
  const std::string bytes = Utf8ToCp936Bytes(text);
  HexDigestBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
}

// The digest of the password followed by the user name, with both converted to code page 936
// first: "pw" and "u1" hash "pwu1".
std::string MakeWebToken(const std::string& sipPassword, const std::string& sipUser) {
  std::string token;
  CMD5Crypt().HexDigest(sipPassword + sipUser, token);
  return token;
}
