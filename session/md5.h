// MD5 after RFC 1321, and the web token that the service's pages and some of
// its forms take beside "uaid".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class CMD5Crypt {
 public:
  CMD5Crypt();
  virtual ~CMD5Crypt();
  CMD5Crypt(const CMD5Crypt&) = delete;
  CMD5Crypt& operator=(const CMD5Crypt&) = delete;

  // Appends the 32 lower-case hex digits of the digest of the text's code
  // page 936 bytes (the text itself is UTF-8).
  void HexDigest(const std::string& text, std::string& out);
  // The same for raw bytes; starts a fresh digest.
  void HexDigestBytes(const unsigned char* bytes, std::size_t length, std::string& out);

  void Init();
  void Update(const unsigned char* input, std::size_t length);
  // Pads, writes the 16-byte digest and clears the context.
  void Final(std::array<unsigned char, 16>& digest);

  struct Context {
    std::array<std::uint32_t, 4> state{};
    std::array<std::uint32_t, 2> count{};  // bits, low word first
    std::array<unsigned char, 64> buffer{};
  };
  Context m_context;

 private:
  static void Transform(std::array<std::uint32_t, 4>& state, const unsigned char* block);
  static void Encode(unsigned char* output, const std::uint32_t* input, std::size_t length);
  static void Decode(std::uint32_t* output, const unsigned char* input, std::size_t length);
};

// The token: the digest of the SIP password's bytes followed by the SIP
// user's, in code page 936, no separator.
std::string MakeWebToken(const std::string& sipPassword, const std::string& sipUser);
