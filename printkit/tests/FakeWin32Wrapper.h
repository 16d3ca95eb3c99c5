/*
 * Sits between the SDK and the real wrapper: an override asks fails() first and, unless the call
 * is chosen to fail, passes its arguments unchanged to the base class. A failed call never reaches
 * the base class and answers the value its API uses for failure: 0, nullptr, -1 or
 * INVALID_HANDLE_VALUE. A test fills the public maps and fields before the SDK makes its calls and
 * reads the counts afterwards. Where one function serves several queries, its key carries the
 * level, mode, capability or name after a slash, so each kind is counted and failed separately.
 * The maps have no lock, so the calls that use them must not overlap between threads.
 */
#pragma once
// A Win32 wrapper a test hands to the SDK: it answers a chosen UI locale name,
// can make the digest fail, counts its MD5 calls and reports its destruction;
// any spooler, device or loader call can be made to fail, and every call is counted.
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "printkit/host/Win32APIWrapper.h"

namespace sdktest {

namespace w32 = ::platform::win32;

class FakeWin32Wrapper : public orvane::sdk::rendering::wrapper::CWin32APIWrapper {
 public:
  // The counter belongs to the test and must outlive the wrapper, as the destructor writes to it.
  // With a null pointer the destruction goes unreported.
  explicit FakeWin32Wrapper(std::atomic<int>* destroyed = nullptr) : destroyed_(destroyed) {}
  ~FakeWin32Wrapper() override {
    if (destroyed_ != nullptr) ++*destroyed_;
  }

  w32::BOOL CryptHashData(w32::HCRYPTHASH hHash, const w32::BYTE* pbData, w32::DWORD dwDataLen,
                          w32::DWORD dwFlags) override {
    // Counted before the failure check, so hashCalls includes the calls that were made to fail.
    ++hashCalls;
    if (failHash) return 0;
    return CWin32APIWrapper::CryptHashData(hHash, pbData, dwDataLen, dwFlags);
  }

  // Answers localeName for any locale id. As in Win32 the result includes the terminator: "en-US"
  // needs a buffer of 6 and returns 6, while a buffer of 5 gets 0 and is left unwritten.
  int LCIDToLocaleName(w32::LCID, w32::LPWSTR lpName, int cchName, w32::DWORD) override {
    if (localeName.empty() || cchName <= static_cast<int>(localeName.size())) return 0;
    // Widens byte by byte, which is right for ASCII names only.
    for (size_t i = 0; i < localeName.size(); ++i) lpName[i] = static_cast<w32::WCHAR>(localeName[i]);
    lpName[localeName.size()] = u'\0';
    return static_cast<int>(localeName.size()) + 1;
  }

  w32::BOOL EnumPrintersW(w32::DWORD Flags, w32::LPWSTR Name, w32::DWORD Level, w32::LPBYTE pPrinterEnum,
                          w32::DWORD cbBuf, w32::LPDWORD pcbNeeded, w32::LPDWORD pcReturned) override {
    // A caller that first asks for the buffer size and then for the data makes two calls, and both
    // count: a value of 2 lets the size query pass and fails the data query.
    if (fails("EnumPrintersW")) return 0;
    return CWin32APIWrapper::EnumPrintersW(Flags, Name, Level, pPrinterEnum, cbBuf, pcbNeeded, pcReturned);
  }
  w32::BOOL GetPrinterDriverW(w32::HANDLE hPrinter, w32::LPWSTR pEnvironment, w32::DWORD Level,
                              w32::LPBYTE pDriverInfo, w32::DWORD cbBuf, w32::LPDWORD pcbNeeded) override {
    // The level is part of the key, so failing "GetPrinterDriverW/3" leaves the queries for other
    // levels working, and each level has its own count.
    if (fails("GetPrinterDriverW/" + std::to_string(Level))) return 0;
    return CWin32APIWrapper::GetPrinterDriverW(hPrinter, pEnvironment, Level, pDriverInfo, cbBuf, pcbNeeded);
  }
  w32::BOOL OpenPrinterW(w32::LPWSTR pPrinterName, w32::HANDLE* phPrinter, w32::PRINTER_DEFAULTSW* d) override {
    if (fails("OpenPrinterW")) return 0;
    return CWin32APIWrapper::OpenPrinterW(pPrinterName, phPrinter, d);
  }
  w32::BOOL ClosePrinter(w32::HANDLE hPrinter) override {
    // Cannot be made to fail; it is tallied per handle instead, so a test can tell a handle closed
    // once from one closed twice or never.
    ++closed[hPrinter];
    return CWin32APIWrapper::ClosePrinter(hPrinter);
  }
  w32::BOOL GetPrinterW(w32::HANDLE hPrinter, w32::DWORD Level, w32::LPBYTE pPrinter, w32::DWORD cbBuf,
                        w32::LPDWORD pcbNeeded) override {
    if (fails("GetPrinterW")) return 0;
    return CWin32APIWrapper::GetPrinterW(hPrinter, Level, pPrinter, cbBuf, pcbNeeded);
  }
  w32::BOOL GetDefaultPrinterW(w32::LPWSTR pszBuffer, w32::LPDWORD pcchBuffer) override {
    if (fails("GetDefaultPrinterW")) return 0;
    return CWin32APIWrapper::GetDefaultPrinterW(pszBuffer, pcchBuffer);
  }
  w32::LONG DocumentPropertiesW(w32::HWND hWnd, w32::HANDLE hPrinter, w32::LPWSTR pDeviceName,
                                w32::PDEVMODEW pOut, w32::PDEVMODEW pIn, w32::DWORD fMode) override {
    // The mode is written in decimal: the size query with mode 0 is "DocumentPropertiesW/0", and a
    // call with DM_OUT_BUFFER alone is "DocumentPropertiesW/2". Failure is negative here, as
    // callers of this API test for a value below zero.
    if (fails("DocumentPropertiesW/" + std::to_string(fMode))) return -1;
    return CWin32APIWrapper::DocumentPropertiesW(hWnd, hPrinter, pDeviceName, pOut, pIn, fMode);
  }
  int DeviceCapabilitiesW(w32::LPCWSTR pDevice, w32::LPCWSTR pPort, w32::WORD fwCapability, w32::LPWSTR pOutput,
                          const w32::DEVMODEW* pDevMode) override {
    if (fails("DeviceCapabilitiesW/" + std::to_string(fwCapability))) return -1;
    return CWin32APIWrapper::DeviceCapabilitiesW(pDevice, pPort, fwCapability, pOutput, pDevMode);
  }
  w32::HDC CreateDCW(w32::LPCWSTR pwszDriver, w32::LPCWSTR pwszDevice, w32::LPCWSTR pszPort,
                     const w32::DEVMODEW* pdm) override {
    if (fails("CreateDCW")) return nullptr;
    return CWin32APIWrapper::CreateDCW(pwszDriver, pwszDevice, pszPort, pdm);
  }
  int ExtEscape(w32::HDC hdc, int iEscape, int cjInput, w32::LPCSTR in, int cjOutput, w32::LPSTR out) override {
    if (fails("ExtEscape")) return -1;
    return CWin32APIWrapper::ExtEscape(hdc, iEscape, cjInput, in, cjOutput, out);
  }
  int GetDeviceCaps(w32::HDC hdc, int index) override {
    // A chosen failure wins over a value in deviceCaps, and an index found in neither is answered
    // by the real device context.
    if (fails("GetDeviceCaps")) return 0;
    if (const auto it = deviceCaps.find(index); it != deviceCaps.end()) return it->second;
    return CWin32APIWrapper::GetDeviceCaps(hdc, index);
  }
  w32::BOOL GetVersionExW(w32::OSVERSIONINFOW* info) override {
    if (fails("GetVersionExW")) return 0;
    return CWin32APIWrapper::GetVersionExW(info);
  }
  w32::HANDLE CreateFileMappingW(w32::HANDLE hFile, w32::LPSECURITY_ATTRIBUTES a, w32::DWORD protect, w32::DWORD high,
                                 w32::DWORD low, w32::LPCWSTR name) override {
    if (fails("CreateFileMappingW")) return nullptr;
    return CWin32APIWrapper::CreateFileMappingW(hFile, a, protect, high, low, name);
  }
  w32::LPVOID MapViewOfFile(w32::HANDLE h, w32::DWORD access, w32::DWORD high, w32::DWORD low,
                            w32::SIZE_T bytes) override {
    if (fails("MapViewOfFile")) return nullptr;
    return CWin32APIWrapper::MapViewOfFile(h, access, high, low, bytes);
  }
  w32::FARPROC GetProcAddress(w32::HMODULE module, w32::LPCSTR name) override {
    // The key ends in the procedure's name, so a test can take away a single export. The check for
    // null keeps the string from being built from a null pointer.
    if (fails(std::string("GetProcAddress/") + (name ? name : ""))) return nullptr;
    return CWin32APIWrapper::GetProcAddress(module, name);
  }
  w32::HMODULE LoadLibraryExW(w32::LPCWSTR lpLibFileName, w32::HANDLE hFile, w32::DWORD dwFlags) override {
    if (fails("LoadLibraryExW")) return nullptr;
    return CWin32APIWrapper::LoadLibraryExW(lpLibFileName, hFile, dwFlags);
  }
  w32::BOOL GetFileAttributesExW(w32::LPCWSTR name, w32::GET_FILEEX_INFO_LEVELS level, w32::LPVOID out) override {
    if (fails("GetFileAttributesExW")) return 0;
    return CWin32APIWrapper::GetFileAttributesExW(name, level, out);
  }
  w32::HANDLE CreateFileW(w32::LPCWSTR name, w32::DWORD access, w32::DWORD share, w32::LPSECURITY_ATTRIBUTES sa,
                          w32::DWORD disposition, w32::DWORD flags, w32::HANDLE templ) override {
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, whereas CreateFileMappingW above uses
    // null; callers compare with one or the other.
    if (fails("CreateFileW")) return w32::INVALID_HANDLE_VALUE;
    return CWin32APIWrapper::CreateFileW(name, access, share, sa, disposition, flags, templ);
  }

  // Run first inside EndPagePrinter and EndDocPrinter, on the printing
  // thread: a test holds a print there. They count no call, as another
  // thread may be inside the wrapper meanwhile.
  w32::BOOL EndPagePrinter(w32::HANDLE hPrinter) override {
    if (onEndPage) onEndPage();
    return CWin32APIWrapper::EndPagePrinter(hPrinter);
  }
  w32::BOOL EndDocPrinter(w32::HANDLE hPrinter) override {
    if (onEndDoc) onEndDoc();
    return CWin32APIWrapper::EndDocPrinter(hPrinter);
  }
  // Both hooks may stay empty, and the call then goes straight through. They run before the base
  // call, so the page or document is not yet ended while a hook blocks.
  std::function<void()> onEndPage;
  std::function<void()> onEndDoc;

  // The calls named here fail: the value is the number of the call that
  // fails (1 the first), 0 for every call.
  bool fails(const std::string& name) {
    const int n = ++calls[name];
    const auto it = failing.find(name);
    return it != failing.end() && (it->second == 0 || it->second == n);
  }

  std::string localeName = "en-US";  // empty: the lookup fails
  bool failHash = false;
  int hashCalls = 0;
  std::map<std::string, int> failing;
  std::map<std::string, int> calls;
  std::map<w32::HANDLE, int> closed;  // ClosePrinter calls per handle
  // GetDeviceCaps answers these values instead of the device context's.
  std::map<int, int> deviceCaps;

 private:
  std::atomic<int>* destroyed_;
};

}  // namespace sdktest
