#pragma once
// A Win32 wrapper a test hands to the SDK: it answers a chosen UI locale name,
// can make the digest fail, counts its MD5 calls and reports its destruction.
#include <atomic>
#include <cstring>
#include <string>

#include "printkit/host/Win32APIWrapper.h"

namespace sdktest {

namespace w32 = ::platform::win32;

class FakeWin32Wrapper : public orvane::sdk::rendering::wrapper::CWin32APIWrapper {
 public:
  explicit FakeWin32Wrapper(std::atomic<int>* destroyed = nullptr) : destroyed_(destroyed) {}
  ~FakeWin32Wrapper() override {
    if (destroyed_ != nullptr) ++*destroyed_;
  }

  w32::BOOL CryptHashData(w32::HCRYPTHASH hHash, const w32::BYTE* pbData, w32::DWORD dwDataLen,
                          w32::DWORD dwFlags) override {
    ++hashCalls;
    if (failHash) return 0;
    return CWin32APIWrapper::CryptHashData(hHash, pbData, dwDataLen, dwFlags);
  }

  int LCIDToLocaleName(w32::LCID, w32::LPWSTR lpName, int cchName, w32::DWORD) override {
    if (localeName.empty() || cchName <= static_cast<int>(localeName.size())) return 0;
    for (size_t i = 0; i < localeName.size(); ++i) lpName[i] = static_cast<w32::WCHAR>(localeName[i]);
    lpName[localeName.size()] = u'\0';
    return static_cast<int>(localeName.size()) + 1;
  }

  std::string localeName = "en-US";  // empty: the lookup fails
  bool failHash = false;
  int hashCalls = 0;

 private:
  std::atomic<int>* destroyed_;
};

}  // namespace sdktest
