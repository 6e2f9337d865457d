// Saved passwords' protection on OpenSSL: a module of the program
// (kivola_data_protection.so), loaded only when a password is read or saved.
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <vector>

#include "platform/core/data_protection.h"
#include "platform/core/data_protection_module.h"

namespace platform {
namespace {

// Sizes in bytes: a 256-bit AES key, a 96-bit GCM nonce and a full 128-bit tag.
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
using Key = std::array<unsigned char, kKeySize>;

// Frees the OpenSSL cipher context when a CipherContext leaves scope, on every early return too.
struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Owns a POSIX descriptor and closes it on destruction; a negative value, as open returns on
// failure, is held but never closed.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Reads exactly size bytes, retrying reads interrupted by a signal; end of file or an error first
// gives false. One more read must then hit end of file, so a 33-byte file fails as a key.
bool ReadExactly(int fd, unsigned char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, data + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  unsigned char extra = 0;
  return ::read(fd, &extra, 1) == 0;  // a longer file is not our key
}

// Retries after EINTR and after short writes; a zero or failing write gives false.
bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = ::write(fd, data + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

std::optional<Key> ReadKey(const std::string& path) {
  // O_NOFOLLOW makes the open fail when the key path is a symbolic link.
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return std::nullopt;
  ::fchmod(fd.get(), S_IRUSR | S_IWUSR);  // keep it private even if someone widened it
  Key key{};
  if (!ReadExactly(fd.get(), key.data(), key.size())) return std::nullopt;
  return key;
}

// Makes the key file once, exclusively, so two starts cannot write two keys.
std::optional<Key> CreateKey(const std::string& path) {
  // The key is drawn before the file is made, so a failing random source leaves no empty file
  // behind.
  Key key{};
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return std::nullopt;
  const FileDescriptor fd(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR));
  // EEXIST means another start made the file first; its key is read and used instead of this one.
  if (!fd.valid()) return errno == EEXIST ? ReadKey(path) : std::nullopt;
  // A partly written or unsynced key file is removed, so a later call can make a fresh one instead
  // of finding a damaged file.
  if (!WriteAll(fd.get(), key.data(), key.size()) || ::fsync(fd.get()) != 0) {
    ::unlink(path.c_str());
    return std::nullopt;
  }
  return key;
}

// Only sealing goes through here; opening never creates a key. A missing file is made together
// with its folder, which is limited to the owner.
std::optional<Key> LoadOrCreateKey(const std::string& path) {
  if (auto key = ReadKey(path)) return key;
  if (::access(path.c_str(), F_OK) == 0) return std::nullopt;  // present but unreadable or damaged: never replace it
  const QString folder = QFileInfo(QString::fromStdString(path)).absolutePath();
  if (!QDir().mkpath(folder)) return std::nullopt;
  ::chmod(folder.toStdString().c_str(), S_IRWXU);
  return CreateKey(path);
}

const unsigned char* Bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// The prefix is bound into the tag, so a value cannot be moved to another format.
constexpr std::string_view kAssociatedData = kProtectedPrefix;

std::optional<std::string> Seal(const std::string& keyPath, std::string_view plain) {
  const auto key = LoadOrCreateKey(keyPath);
  if (!key) return std::nullopt;
  // Sealed bytes are nonce, then cipher text as long as the plain text (GCM adds no padding), then
  // tag: for an 8-byte password, 12 + 8 + 16 = 36 bytes.
  std::vector<unsigned char> sealed(kNonceSize + plain.size() + kTagSize);
  unsigned char* nonce = sealed.data();
  unsigned char* cipherText = nonce + kNonceSize;
  unsigned char* tag = cipherText + plain.size();
  // A fresh random nonce for each seal, so sealing the same password twice gives different output
  // under one key.
  if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) return std::nullopt;

  const CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  int finalLength = 0;
  // The first update, with a null output, feeds the prefix as associated data: authenticated but
  // not encrypted. Any failing step gives nullopt.
  if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) != 1 ||
      EVP_EncryptUpdate(context.get(), nullptr, &length, Bytes(kAssociatedData),
                        static_cast<int>(kAssociatedData.size())) != 1 ||
      EVP_EncryptUpdate(context.get(), cipherText, &length, Bytes(plain), static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), cipherText + length, &finalLength) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), tag) != 1) {
    return std::nullopt;
  }
  const QByteArray encoded =
      QByteArray(reinterpret_cast<const char*>(sealed.data()), static_cast<qsizetype>(sealed.size())).toBase64();
  // Base64 of 36 bytes is 48 characters, so an 8-byte password is stored as the five-character
  // prefix plus 48.
  return std::string(kProtectedPrefix) + encoded.toStdString();
}

std::optional<std::string> Open(const std::string& keyPath, std::string_view stored) {
  if (!IsProtected(stored)) return std::nullopt;
  const std::string_view body = stored.substr(kProtectedPrefix.size());
  // Decoding aborts on any character outside Base64 instead of skipping it.
  const auto decoded = QByteArray::fromBase64Encoding(QByteArray(body.data(), static_cast<qsizetype>(body.size())),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  // Nonce and tag, 28 bytes, must be present; an empty password seals to exactly that.
  if (!decoded || decoded.decoded.size() < static_cast<qsizetype>(kNonceSize + kTagSize)) return std::nullopt;
  const auto key = ReadKey(keyPath);  // no key yet: nothing of ours can exist
  if (!key) return std::nullopt;

  const auto* sealed = reinterpret_cast<const unsigned char*>(decoded.decoded.constData());
  const std::size_t cipherSize = static_cast<std::size_t>(decoded.decoded.size()) - kNonceSize - kTagSize;
  const unsigned char* nonce = sealed;
  const unsigned char* cipherText = nonce + kNonceSize;
  std::array<unsigned char, kTagSize> tag{};
  // The tag is the last 16 bytes, copied into a writable buffer since the set-tag control takes a
  // non-const pointer.
  std::copy_n(cipherText + cipherSize, kTagSize, tag.begin());

  std::string plain(cipherSize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  const CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  int finalLength = 0;
  // The tag is set before the final step, which checks it; a wrong key, an altered byte or a
  // changed prefix fails there, and the decrypted bytes are dropped.
  if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) != 1 ||
      EVP_DecryptUpdate(context.get(), nullptr, &length, Bytes(kAssociatedData),
                        static_cast<int>(kAssociatedData.size())) != 1 ||
      EVP_DecryptUpdate(context.get(), out, &length, cipherText, static_cast<int>(cipherSize)) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) != 1 ||
      EVP_DecryptFinal_ex(context.get(), out + length, &finalLength) != 1) {
    return std::nullopt;
  }
  return plain;
}

constexpr DataProtectionCalls kCalls{&Seal, &Open};

}  // namespace
}  // namespace platform

const platform::DataProtectionCalls* kivola_data_protection(int interfaceVersion) {
  // A module left from another build of the program would not match.
  return interfaceVersion == platform::kDataProtectionInterfaceVersion ? &platform::kCalls : nullptr;
}
