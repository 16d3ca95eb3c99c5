/*
 * Hashes a text with MD5 through the Win32 crypto wrapper and writes the digest as hex. The steps
 * run in order on handles made by earlier ones, stop at the first failure, and are followed by
 * cleanup either way.
 */
#include "printkit/base/MessageDigest.h"

#include <cstdio>

#include "platform/win32/WinCrypt.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/host/Win32APIWrapper.h"

namespace orvane::sdk::rendering::util {

namespace {
constexpr const char* kLogSource = "util/MessageDigest.cpp";
}

bool MessageDigest::GetMD5String(const std::string& source, std::string& out) {
  namespace w32 = ::platform::win32;
  auto* api = wrapper::CWin32APIWrapper::getInstance();
  w32::HCRYPTPROV provider = 0;
  w32::HCRYPTHASH hash = 0;
  w32::BYTE digest[16] = {};
  w32::DWORD length = sizeof digest;
  bool ok = api->CryptAcquireContextA(&provider, nullptr, nullptr, w32::PROV_RSA_FULL,
                                      w32::CRYPT_VERIFYCONTEXT) != 0;
  ok = ok && api->CryptCreateHash(provider, w32::CALG_MD5, 0, 0, &hash) != 0;
  ok = ok && api->CryptHashData(hash, reinterpret_cast<const w32::BYTE*>(source.data()),
                                static_cast<w32::DWORD>(source.size()), 0) != 0;
  // length goes in as the buffer size and comes back as the bytes written; anything but 16 counts
  // as a failure.
  ok = ok && api->CryptGetHashParam(hash, w32::HP_HASHVAL, digest, &length, 0) != 0 &&
       length == sizeof digest;
  // Released directly, not through the wrapper.
  if (hash != 0) w32::CryptDestroyHash(hash);
  if (provider != 0) w32::CryptReleaseContext(provider, 0);
  if (!ok) {
    KREL_LOG(kError, "Cannot create huch.\tSource string is %s", source.c_str());
    return false;
  }
  char hex[33];
  // Each call writes two digits and a terminator that the next call overwrites; the last one fills
  // hex[30] to hex[32], hence 33 bytes.
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  out.assign(hex, 32);
  return true;
}

}  // namespace orvane::sdk::rendering::util
