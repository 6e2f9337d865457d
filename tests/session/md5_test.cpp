/*
 * Checks CMD5Crypt and MakeWebToken against known MD5 digests. The test-suite strings go through
 * HexDigest, and a long input goes through repeated Update calls and Final. Further cases check
 * that HexDigest appends, that text is hashed as code page 936 bytes, and that the token puts the
 * password before the user.
 */
#include "session/md5.h"

#include <gtest/gtest.h>

namespace {

std::string Digest(const std::string& text) {
  std::string out;
  // Starts from an empty string because HexDigest appends to out.
  CMD5Crypt().HexDigest(text, out);
  return out;
}

TEST(Md5Test, Rfc1321TestSuite) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},  // a leading zero stays
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : cases) EXPECT_EQ(Digest(text), digest) << text;
}

TEST(Md5Test, InputFedInPiecesAcrossBlocks) {
  // A million "a" in pieces of 7: partial blocks, whole blocks and the bit
  // count all come into play.
  CMD5Crypt md5;
  const std::string piece(7, 'a');
  std::size_t fed = 0;
  // 142857 pieces of 7 bytes make 999999, so the final Update feeds the last single byte.
  for (; fed + piece.size() <= 1'000'000; fed += piece.size()) {
    md5.Update(reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
  }
  // Reuses the start of piece as the one remaining byte.
  md5.Update(reinterpret_cast<const unsigned char*>(piece.data()), 1'000'000 - fed);
  std::array<unsigned char, 16> digest{};
  md5.Final(digest);
  std::string hex;
  // Lower-case hex, high nibble first, so a byte 0x0a becomes "0a", matching HexDigest.
  for (const unsigned char byte : digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  EXPECT_EQ(hex, "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(Md5Test, HexDigestAppendsAndDigestsCodePage936Bytes) {
  std::string out = "x";
  CMD5Crypt().HexDigest("abc", out);
  EXPECT_EQ(out, "x900150983cd24fb0d6963f7d28e17f72");

  std::string bytes;
  const unsigned char cp936[] = {'p', 'w', 0xD6, 0xD0, 0xCE, 0xC4};
  CMD5Crypt().HexDigestBytes(cp936, sizeof cp936, bytes);
  EXPECT_EQ(bytes, "e2ab5e5c061b784118d431c65d909b7f");
  // The UTF-8 literal digests the same as the raw code page 936 bytes, so HexDigest converts text
  // before hashing.
  EXPECT_EQ(Digest("pw中文"), bytes);
}

TEST(Md5Test, WebTokenIsPasswordThenUser) {
  // The token is the digest of the first argument followed by the second, so swapping them changes
  // it. The Chinese user matches the code page 936 digest above, and two empty strings give the
  // digest of nothing.
  const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
      {{"pw", "8001"}, "331432450ef6714307bc2f9f86c973a5"},
      {{"8001", "pw"}, "7cc784c75abaa6d1627f6e249f326646"},
      {{"pw", "中文"}, "e2ab5e5c061b784118d431c65d909b7f"},  // not the UTF-8 bytes
      {{"", ""}, "d41d8cd98f00b204e9800998ecf8427e"},
  };
  for (const auto& [input, token] : cases) {
    EXPECT_EQ(MakeWebToken(input.first, input.second), token) << input.first << input.second;
  }
}

}  // namespace
