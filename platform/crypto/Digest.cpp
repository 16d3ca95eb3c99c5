/*
 * Computes MD5 digests through OpenSSL, writes bytes as hex digits and draws random bytes from the
 * kernel. md5Hex and newGuidString both end in toHex, the one digit writer here. md5 and
 * newGuidString throw on failure, while randomBytes reports it by its return value.
 */
#include "platform/crypto/Digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace platform::crypto {

std::array<uint8_t, 16> md5(const void* data, size_t size) {
  std::array<uint8_t, 16> out{};
  unsigned int len = 0;
  if (EVP_Digest(data, size, out.data(), &len, EVP_md5(), nullptr) != 1 || len != out.size()) {
    throw std::runtime_error("MD5 digest failed");
  }
  return out;
}

std::string toHex(const void* data, size_t size, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  const auto* p = static_cast<const uint8_t*>(data);
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(digits[p[i] >> 4]);
    out.push_back(digits[p[i] & 15]);
  }
  return out;
}

std::string md5Hex(std::string_view bytes) {
  const auto d = md5(bytes.data(), bytes.size());
  return toHex(d.data(), d.size());
}

bool randomBytes(void* out, size_t size) {
  auto* at = static_cast<unsigned char*>(out);
  while (size > 0) {
    const ssize_t got = ::getrandom(at, size, 0);
    // A signal may interrupt the call before it draws a byte; the same request is then repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

void setUpProvider() { OPENSSL_init_crypto(0, nullptr); }

std::string newGuidString() {
  uint8_t b[16];
  if (!randomBytes(b, sizeof b)) throw std::runtime_error("random generator failed");
  // Byte 6 gets the version 4 in its high nibble and byte 8 the variant bits 10 on top: 0xFF
  // becomes 0x4F and 0xBF.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  const std::string hex = toHex(b, sizeof b, true);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

}  // namespace platform::crypto
