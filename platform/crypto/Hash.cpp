/*
 * Picks the OpenSSL digest for the kind, runs it in one call and turns just the bytes it reports
 * as written into hex.
 */
#include "platform/crypto/Hash.h"

#include <openssl/evp.h>

#include "platform/crypto/Digest.h"

namespace platform::crypto {

std::string hashHex(HashKind kind, std::string_view bytes) {
  const EVP_MD* md = kind == HashKind::Md5 ? EVP_md5() : kind == HashKind::Sha256 ? EVP_sha256() : EVP_sha512();
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out, &length, md, nullptr) != 1) return {};
  return toHex(out, length);
}

}  // namespace platform::crypto
