// Saved passwords' protection, through its module beside the test as the
// program loads it.
#include "platform/core/data_protection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>

namespace platform {
namespace {

// Protects `plain` and marks a failed Protect as a test failure, yet still returns a string (empty
// then), so the caller goes on and fails at its own checks.
std::string Protected(std::string_view plain) {
  const auto stored = Protect(plain);
  EXPECT_TRUE(stored.has_value());
  return stored.value_or(std::string());
}

TEST(DataProtection, RoundTrips) {
  // Empty, ASCII and multibyte UTF-8 texts, an embedded NUL (the explicit length 10 keeps the
  // bytes after it) and a 300-byte value.
  const std::string cases[] = {
      "", "123456", "pass word!", "密码测试Ab9", std::string("nul\0inside", 10), std::string(300, 'x')};
  for (const std::string& plain : cases) {
    const std::string stored = Protected(plain);
    EXPECT_TRUE(IsProtected(stored));
    // An empty search string would match at offset 0, so for the empty case a one-byte string is
    // searched for instead.
    EXPECT_EQ(stored.find(plain.empty() ? "\x01" : plain), std::string::npos) << "plain text visible";
    EXPECT_EQ(Unprotect(stored), plain);
  }
}

TEST(DataProtection, SameTextGivesDifferentStoredForms) { EXPECT_NE(Protected("123456"), Protected("123456")); }

TEST(DataProtection, PlainTextIsNotProtected) {
  for (const char* plain : {"", "123456", "kvp", "kvp1", "KVP1:abc", "密码"}) {
    EXPECT_FALSE(IsProtected(plain)) << plain;
    // A text that is not protected gives nullopt from Unprotect rather than being passed through.
    EXPECT_EQ(Unprotect(plain), std::nullopt) << plain;
  }
}

TEST(DataProtection, TamperedValuesAreRefused) {
  const std::string stored = Protected("secret-password");
  // Strips the prefix and decodes the base64 body to get the raw sealed bytes that the tamperings
  // below change.
  const QByteArray sealed = QByteArray::fromBase64(QByteArray::fromStdString(stored.substr(kProtectedPrefix.size())));
  const auto storedForm = [](const QByteArray& bytes) {
    return std::string(kProtectedPrefix) + bytes.toBase64().toStdString();
  };
  std::vector<std::string> tampered;
  for (qsizetype at = 0; at < sealed.size(); ++at) {  // nonce, cipher text and tag alike
    QByteArray changed = sealed;
    // Flips the lowest bit of one byte, giving one tampered value per byte position.
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    tampered.push_back(storedForm(changed));
  }
  // Besides single flipped bits: a value one byte short, one byte long, cut to 27 bytes, the bare
  // prefix, and a body that is not base64.
  tampered.push_back(storedForm(sealed.left(sealed.size() - 1)));
  tampered.push_back(storedForm(sealed + '\0'));
  tampered.push_back(storedForm(sealed.left(27)));
  tampered.push_back(std::string(kProtectedPrefix));
  tampered.push_back(std::string(kProtectedPrefix) + "!!not base64!!");
  for (const std::string& value : tampered) EXPECT_EQ(Unprotect(value), std::nullopt) << value;
}

TEST(DataProtection, KeyFileIsTheUsersAlone) {
  ASSERT_TRUE(Protect("x").has_value());
  struct stat info {};
  ASSERT_EQ(::stat(ProtectionKeyPath().c_str(), &info), 0);
  // Only the owner may read and write the key, and the key holds exactly 32 bytes; its folder
  // grants nothing to group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 32);
  const std::string folder = QFileInfo(QString::fromStdString(ProtectionKeyPath())).absolutePath().toStdString();
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0077, 0u);
}

TEST(DataProtection, ValueOfAnotherKeyIsRefused) {
  const std::string stored = Protected("secret");
  // Once the key file is gone the earlier value cannot be opened; the next Protect makes a new
  // key, and under it only the new value opens.
  ASSERT_TRUE(QFile::remove(QString::fromStdString(ProtectionKeyPath())));
  EXPECT_EQ(Unprotect(stored), std::nullopt);    // no key at all
  const std::string fresh = Protected("other");  // makes a new key
  EXPECT_EQ(Unprotect(stored), std::nullopt);
  EXPECT_EQ(Unprotect(fresh), "other");
}

TEST(DataProtection, DamagedKeyIsNeverReplaced) {
  const QString path = QString::fromStdString(ProtectionKeyPath());
  ASSERT_TRUE(Protect("x").has_value());
  QFile key(path);
  // Overwrites the key with 5 bytes; Protect must then fail and leave that file exactly as it was
  // rather than write a new key.
  ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
  key.write("short");
  key.close();
  EXPECT_EQ(Protect("y"), std::nullopt);
  ASSERT_TRUE(key.open(QIODevice::ReadOnly));
  EXPECT_EQ(key.readAll(), QByteArray("short"));
  key.close();
  // Removes the damaged key so that a later Protect starts by making a new one.
  QFile::remove(path);
}

}  // namespace
}  // namespace platform
