#pragma once
// The replaceable seam over the Windows calls of the SDK. Every operation
// forwards one call of the platform layer unchanged; a host may hand in a
// derived object that overrides any of them.
//
// The spooler and GDI operations (GetPrinterDriverW, EnumPrintersW, OpenPrinterW
// ... ResetDCW) take their places in this table with printer management and
// print jobs; the order of the operations below is the order they keep then.
#include "platform/win32/WinCrypt.h"
#include "platform/win32/WinFile.h"
#include "platform/win32/WinNls.h"
#include "platform/win32/WinRpc.h"
#include "printkit/host/Export.h"

namespace orvane::sdk::rendering::wrapper {

namespace w32 = ::platform::win32;

class PRINTKIT_EXPORT CWin32APIWrapper {
 public:
  CWin32APIWrapper() = default;
  virtual ~CWin32APIWrapper();

  // CryptoAPI (MD5 digest)
  virtual w32::BOOL CryptAcquireContextA(w32::HCRYPTPROV* phProv, w32::LPCSTR szContainer,
                                         w32::LPCSTR szProvider, w32::DWORD dwProvType,
                                         w32::DWORD dwFlags);
  virtual w32::BOOL CryptCreateHash(w32::HCRYPTPROV hProv, w32::ALG_ID Algid,
                                    w32::HCRYPTKEY hKey, w32::DWORD dwFlags,
                                    w32::HCRYPTHASH* phHash);
  virtual w32::BOOL CryptHashData(w32::HCRYPTHASH hHash, const w32::BYTE* pbData,
                                  w32::DWORD dwDataLen, w32::DWORD dwFlags);
  virtual w32::BOOL CryptGetHashParam(w32::HCRYPTHASH hHash, w32::DWORD dwParam,
                                      w32::BYTE* pbData, w32::DWORD* pdwDataLen,
                                      w32::DWORD dwFlags);

  // print data files
  virtual w32::HANDLE CreateFileW(w32::LPCWSTR lpFileName, w32::DWORD dwDesiredAccess,
                                  w32::DWORD dwShareMode,
                                  w32::LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                  w32::DWORD dwCreationDisposition,
                                  w32::DWORD dwFlagsAndAttributes, w32::HANDLE hTemplateFile);
  virtual w32::DWORD GetFileSize(w32::HANDLE hFile, w32::LPDWORD lpFileSizeHigh);
  virtual w32::BOOL ReadFile(w32::HANDLE hFile, w32::LPVOID lpBuffer,
                             w32::DWORD nNumberOfBytesToRead, w32::LPDWORD lpNumberOfBytesRead,
                             w32::LPOVERLAPPED lpOverlapped);
  virtual w32::BOOL CloseHandle(w32::HANDLE hObject);

  // language lookup and job identifiers
  virtual int LCIDToLocaleName(w32::LCID Locale, w32::LPWSTR lpName, int cchName,
                               w32::DWORD dwFlags);
  virtual w32::RPC_STATUS UuidToStringA(const w32::UUID* Uuid, w32::RPC_CSTR* StringUuid);

  // The current instance; a default one is made when there is none.
  static CWin32APIWrapper* getInstance();
  // Takes ownership of `instance` and destroys the one it replaces; null is ignored.
  static void setInstance(CWin32APIWrapper* instance);
  static bool hasInstance();
  static void destroyInstance();
};

}  // namespace orvane::sdk::rendering::wrapper
