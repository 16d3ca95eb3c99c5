/*
 * Computes MD5 hashes behind CryptoAPI handles: acquire a provider, create a hash, feed it data,
 * read its value, destroy it. Handles are looked up by type in the handle table, so a hash handle
 * passed as a provider fails just as a closed one does. The provider is checked only when a hash
 * is created; the hash keeps no link to it and stays usable after its release. Failures set the
 * last error and return 0.
 */
#include "platform/win32/WinCrypt.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>

#include "platform/win32/HandleTable.h"

namespace platform::win32 {

namespace {

// Holds no state; its type alone lets findHandleAs tell a provider from a hash.
struct CryptProvider : detail::HandleObject {};

struct CryptHash : detail::HandleObject {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned char digest[EVP_MAX_MD_SIZE] = {};
  unsigned int digestLength = 0;
  bool finished = false;
  ~CryptHash() override { EVP_MD_CTX_free(ctx); }

  // Finalizes once and keeps the digest, since OpenSSL does not allow a second final call on the
  // same context without a new init. Later reads of the value get the stored bytes.
  bool finish() {
    if (!finished) {
      if (EVP_DigestFinal_ex(ctx, digest, &digestLength) != 1) return false;
      finished = true;
    }
    return true;
  }
};

BOOL fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

BOOL CryptAcquireContextA(HCRYPTPROV* phProv, LPCSTR szContainer, LPCSTR szProvider,
                          DWORD dwProvType, DWORD dwFlags) {
  if (phProv == nullptr) return fail(ERROR_INVALID_PARAMETER);
  // Key containers do not exist here; only the ephemeral context is offered.
  if (dwProvType != PROV_RSA_FULL) return fail(NTE_BAD_TYPE);
  if ((dwFlags & CRYPT_VERIFYCONTEXT) == 0 || (dwFlags & ~CRYPT_VERIFYCONTEXT) != 0)
    return fail(NTE_BAD_FLAGS);
  // A null and an empty container name both count as no name. szProvider is not looked at.
  if (szContainer != nullptr && *szContainer != '\0') return fail(NTE_BAD_FLAGS);
  *phProv = reinterpret_cast<HCRYPTPROV>(detail::registerHandle(std::make_unique<CryptProvider>()));
  return 1;
}

BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags) {
  const void* h = reinterpret_cast<const void*>(hProv);
  // closeHandle destroys whatever object the handle names, so the type is checked first; otherwise
  // a hash could be destroyed through this call.
  if (detail::findHandleAs<CryptProvider>(h) == nullptr) return fail(NTE_BAD_UID);
  detail::closeHandle(h);
  return 1;
}

BOOL CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags,
                     HCRYPTHASH* phHash) {
  if (phHash == nullptr) return fail(ERROR_INVALID_PARAMETER);
  if (detail::findHandleAs<CryptProvider>(reinterpret_cast<const void*>(hProv)) == nullptr)
    return fail(NTE_BAD_UID);
  if (Algid != CALG_MD5) return fail(NTE_BAD_ALGID);
  if (hKey != 0 || dwFlags != 0) return fail(NTE_BAD_FLAGS);
  auto hash = std::make_unique<CryptHash>();
  // On failure the unique_ptr frees the hash and its context, and *phHash stays untouched.
  if (hash->ctx == nullptr || EVP_DigestInit_ex(hash->ctx, EVP_md5(), nullptr) != 1)
    return fail(ERROR_NOT_ENOUGH_MEMORY);
  *phHash = reinterpret_cast<HCRYPTHASH>(detail::registerHandle(std::move(hash)));
  return 1;
}

BOOL CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags) {
  auto* hash = detail::findHandleAs<CryptHash>(reinterpret_cast<const void*>(hHash));
  if (hash == nullptr) return fail(ERROR_INVALID_HANDLE);
  if (dwFlags != 0) return fail(NTE_BAD_FLAGS);
  // Null data with length zero is accepted and leaves the hash as it was.
  if (pbData == nullptr && dwDataLen != 0) return fail(ERROR_INVALID_PARAMETER);
  // A finished hash takes no more data, as on Windows.
  if (hash->finished) return fail(NTE_BAD_FLAGS);
  if (dwDataLen != 0 && EVP_DigestUpdate(hash->ctx, pbData, dwDataLen) != 1)
    return fail(ERROR_INVALID_DATA);
  return 1;
}

BOOL CryptGetHashParam(HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen,
                       DWORD dwFlags) {
  auto* hash = detail::findHandleAs<CryptHash>(reinterpret_cast<const void*>(hHash));
  if (hash == nullptr) return fail(ERROR_INVALID_HANDLE);
  if (pdwDataLen == nullptr || dwFlags != 0) return fail(ERROR_INVALID_PARAMETER);
  // Taken from the algorithm, 16 bytes for MD5, because digestLength is still 0 until the hash is
  // finished.
  const DWORD size = static_cast<DWORD>(EVP_MD_size(EVP_md5()));
  if (dwParam == HP_HASHSIZE) {
    if (pbData == nullptr) {
      *pdwDataLen = sizeof(DWORD);
      return 1;
    }
    if (*pdwDataLen < sizeof(DWORD)) {
      *pdwDataLen = sizeof(DWORD);
      return fail(ERROR_MORE_DATA);
    }
    std::memcpy(pbData, &size, sizeof(DWORD));
    *pdwDataLen = sizeof(DWORD);
    return 1;
  }
  if (dwParam != HP_HASHVAL) return fail(NTE_BAD_TYPE);
  // Neither a size query nor a buffer that is too short finishes the hash, so more data can still
  // be added after either.
  if (pbData == nullptr) {
    *pdwDataLen = size;
    return 1;
  }
  if (*pdwDataLen < size) {
    *pdwDataLen = size;
    return fail(ERROR_MORE_DATA);
  }
  // The first successful read of the value closes the hash to new data; from then on CryptHashData
  // fails with NTE_BAD_FLAGS, while the value can be read again.
  if (!hash->finish()) return fail(ERROR_INVALID_DATA);
  std::memcpy(pbData, hash->digest, hash->digestLength);
  *pdwDataLen = hash->digestLength;
  return 1;
}

BOOL CryptDestroyHash(HCRYPTHASH hHash) {
  const void* h = reinterpret_cast<const void*>(hHash);
  if (detail::findHandleAs<CryptHash>(h) == nullptr) return fail(ERROR_INVALID_HANDLE);
  detail::closeHandle(h);
  return 1;
}

}  // namespace platform::win32
