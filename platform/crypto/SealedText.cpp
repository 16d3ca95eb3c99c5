/*
 * Keeps a 32-byte key in a private file and uses it to seal and open short texts with AES-256-GCM.
 * installationKey reads the key file and, when there is none, makes the folder, writes a new key
 * and reads it back; existingKey stops after the reading. sealText and openSealedText share
 * nothing but the key and the byte layout nonce, ciphertext, tag, which travels as hex through
 * toHex and fromHex.
 */
#include "platform/crypto/SealedText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/crypto/Digest.h"

namespace platform::crypto {
namespace {

// Both sizes are part of the stored layout: change one and the texts already sealed no longer
// open.
constexpr size_t kNonce = 12;
constexpr size_t kTag = 16;

bool fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

std::string why(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// The folder of the key is the installation's alone.
bool makePrivateFolder(const std::filesystem::path& folder, std::string* error) {
  std::error_code ec;
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(error, why("cannot make", folder.string()));
  struct stat st {};
  // An existing name passes mkdir as EEXIST, so its kind is checked here. lstat does not follow
  // links, so a symbolic link to a folder is refused too.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return fail(error, "not a folder: " + folder.string());
  // mkdir leaves the mode of an existing folder alone. A folder of mode 0755 has 0755 & 077 = 055,
  // not zero, and is narrowed to 0700.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    return fail(error, why("cannot close", folder.string()));
  return true;
}

// 0: read; ENOENT: no file; anything else fails with `error` set.
int readKey(const std::string& path, SecretKey& key, std::string* error) {
  // With O_NOFOLLOW a symbolic link in the file's place fails with an error other than ENOENT, so
  // it is reported and no new key is made.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return ENOENT;
    fail(error, why("cannot open", path));
    return EIO;
  }
  struct stat st {};
  // A key file is 64 hex digits and a newline, 65 bytes; the rest leaves room for further line
  // ends.
  char text[80];
  ssize_t n = -1;
  // The checks go through the open descriptor, so the file examined is the file read. When one
  // fails, n stays -1, the text counts as empty and is refused below for its size.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) == 0) n = ::read(fd, text, sizeof text);
  const bool shut = (st.st_mode & 077) != 0;
  ::close(fd);
  if (shut) {
    fail(error, "the key file " + path + " is open to other users");
    return EACCES;
  }
  std::string_view hex(text, n > 0 ? static_cast<size_t>(n) : 0);
  while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.remove_suffix(1);
  const auto bytes = fromHex(hex);
  if (!bytes || bytes->size() != key.size()) {
    fail(error, "not a key file: " + path);
    return EINVAL;
  }
  std::memcpy(key.data(), bytes->data(), key.size());
  return 0;
}

bool writeNewKey(const std::filesystem::path& path, std::string* error) {
  SecretKey key;
  if (!randomBytes(key.data(), key.size())) return fail(error, "random generator failed");
  const std::string text = toHex(key.data(), key.size()) + "\n";
  // The process id keeps the temporaries of two processes apart, and the same folder lets link()
  // work, as it cannot cross file systems.
  const std::filesystem::path tmp = path.string() + "." + std::to_string(::getpid()) + ".new";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(error, why("cannot make", tmp.string()));
  // The bytes are flushed before the file gets its final name, so no reader finds a half-written
  // key there. A short write counts as a failure.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  // link() never replaces: of two processes making a key at once, the first one's stays.
  const bool linked = written && (::link(tmp.c_str(), path.c_str()) == 0 || errno == EEXIST);
  // unlink may change errno, which why() reads for the message.
  const int saved = errno;
  ::unlink(tmp.c_str());
  errno = saved;
  if (!linked) return fail(error, why("cannot write", path.string()));
  return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> fromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<uint8_t> out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "7f" gives hi 7 and lo 15, so 7 << 4 | 15 = 127.
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return out;
}

std::optional<SecretKey> existingKey(const std::string& path, std::string* error) {
  SecretKey key;
  const int read = readKey(path, key, error);
  if (read == ENOENT) fail(error, "no key file " + path);
  if (read != 0) return std::nullopt;
  return key;
}

// Only a missing file leads to a new key. A damaged or exposed one ends in nullopt and stays as it
// is, since replacing it would make the texts sealed with it unreadable.
std::optional<SecretKey> installationKey(const std::string& path, std::string* error) {
  if (path.empty()) {
    fail(error, "no place for the key file");
    return std::nullopt;
  }
  SecretKey key;
  int read = readKey(path, key, error);
  if (read == ENOENT) {
    const std::filesystem::path p(path);
    if (!makePrivateFolder(p.has_parent_path() ? p.parent_path() : ".", error) || !writeNewKey(p, error))
      return std::nullopt;
    // The file is read back because another process may have linked its key first; both must then
    // use that one.
    read = readKey(path, key, error);
  }
  if (read != 0) return std::nullopt;
  return key;
}

std::optional<std::string> sealText(const SecretKey& key, std::string_view plain) {
  uint8_t nonce[kNonce];
  if (!randomBytes(nonce, sizeof nonce)) return std::nullopt;
  std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
  // GCM ciphertext is as long as its plain text: 5 bytes of text make 12 + 5 + 16 = 33 bytes, or
  // 66 hex digits.
  std::vector<uint8_t> out(kNonce + plain.size() + kTag);
  std::memcpy(out.data(), nonce, kNonce);
  int n = 0, tail = 0;
  // The order is fixed: the tag exists only after EncryptFinal. The nonce length is not set, as 12
  // bytes is the default for GCM.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out.data() + kNonce, &n, reinterpret_cast<const uint8_t*>(plain.data()),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonce + n, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTag, out.data() + kNonce + plain.size()) != 1)
    return std::nullopt;
  return toHex(out.data(), out.size());
}

std::optional<std::string> openSealedText(const SecretKey& key, std::string_view sealed) {
  const auto bytes = fromHex(sealed);
  // The shortest valid value is 28 bytes, the sealed empty text; the check also keeps the
  // subtraction below from wrapping.
  if (!bytes || bytes->size() < kNonce + kTag) return std::nullopt;
  const size_t length = bytes->size() - kNonce - kTag;
  std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
  std::string plain(length, '\0');
  std::vector<uint8_t> tag(bytes->end() - kTag, bytes->end());
  int n = 0, tail = 0;
  // DecryptFinal compares the tag, so the tag must be set before it. The buffer already holds
  // deciphered bytes by then, and they are given out only when that comparison succeeds.
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), bytes->data()) != 1 ||
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<uint8_t*>(plain.data()), &n, bytes->data() + kNonce,
                        static_cast<int>(length)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTag, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<uint8_t*>(plain.data()) + n, &tail) != 1)
    return std::nullopt;
  return plain;
}

}  // namespace platform::crypto
