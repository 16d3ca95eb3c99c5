#pragma once
// The replaceable seam over the Windows calls of the SDK. Every operation
// forwards one call of the platform layer unchanged; a host may hand in a
// derived object that overrides any of them.
//
// The order of the virtual operations is the layout a host's derived object
// is compiled against. Grouped by what they serve; the last group holds the
// further calls of printer management, which a test replaces through here too.
#include "platform/win32/WinCrypt.h"
#include "platform/win32/WinFile.h"
#include "platform/win32/WinGdi.h"
#include "platform/win32/WinLoader.h"
#include "platform/win32/WinMapping.h"
#include "platform/win32/WinNls.h"
#include "platform/win32/WinRpc.h"
#include "platform/win32/WinSpool.h"
#include "platform/win32/WinSystem.h"
#include "printkit/host/Export.h"

namespace orvane::sdk::rendering::wrapper {

namespace w32 = ::platform::win32;

class PRINTKIT_EXPORT CWin32APIWrapper {
 public:
  CWin32APIWrapper() = default;
  virtual ~CWin32APIWrapper();

  // spooler
  virtual w32::BOOL GetPrinterDriverW(w32::HANDLE hPrinter, w32::LPWSTR pEnvironment, w32::DWORD Level,
                                      w32::LPBYTE pDriverInfo, w32::DWORD cbBuf, w32::LPDWORD pcbNeeded);
  virtual w32::BOOL EnumPrintersW(w32::DWORD Flags, w32::LPWSTR Name, w32::DWORD Level,
                                  w32::LPBYTE pPrinterEnum, w32::DWORD cbBuf, w32::LPDWORD pcbNeeded,
                                  w32::LPDWORD pcReturned);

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

  // spooler
  virtual w32::BOOL OpenPrinterW(w32::LPWSTR pPrinterName, w32::HANDLE* phPrinter,
                                 w32::PRINTER_DEFAULTSW* pDefault);
  virtual w32::BOOL ClosePrinter(w32::HANDLE hPrinter);

  // raw print documents
  virtual w32::DWORD StartDocPrinterW(w32::HANDLE hPrinter, w32::DWORD Level, w32::LPBYTE pDocInfo);
  virtual w32::BOOL WritePrinter(w32::HANDLE hPrinter, w32::LPVOID pBuf, w32::DWORD cbBuf,
                                 w32::LPDWORD pcWritten);
  virtual w32::BOOL StartPagePrinter(w32::HANDLE hPrinter);
  virtual w32::BOOL EndPagePrinter(w32::HANDLE hPrinter);
  virtual w32::BOOL EndDocPrinter(w32::HANDLE hPrinter);
  virtual w32::BOOL AbortPrinter(w32::HANDLE hPrinter);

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

  // printer device contexts and the driver
  virtual w32::HDC CreateDCW(w32::LPCWSTR pwszDriver, w32::LPCWSTR pwszDevice, w32::LPCWSTR pszPort,
                             const w32::DEVMODEW* pdm);
  virtual int ExtEscape(w32::HDC hdc, int iEscape, int cjInput, w32::LPCSTR lpInData, int cjOutput,
                        w32::LPSTR lpOutData);
  virtual w32::BOOL DeleteDC(w32::HDC hdc);
  virtual int DeviceCapabilitiesW(w32::LPCWSTR pDevice, w32::LPCWSTR pPort, w32::WORD fwCapability,
                                  w32::LPWSTR pOutput, const w32::DEVMODEW* pDevMode);
  virtual int GetDeviceCaps(w32::HDC hdc, int index);
  virtual w32::LONG DocumentPropertiesW(w32::HWND hWnd, w32::HANDLE hPrinter, w32::LPWSTR pDeviceName,
                                        w32::PDEVMODEW pDevModeOutput, w32::PDEVMODEW pDevModeInput,
                                        w32::DWORD fMode);

  // printer information, the default printer, the system version, the shared
  // block of the driver escape and the loader
  virtual w32::BOOL GetPrinterW(w32::HANDLE hPrinter, w32::DWORD Level, w32::LPBYTE pPrinter,
                                w32::DWORD cbBuf, w32::LPDWORD pcbNeeded);
  virtual w32::BOOL GetDefaultPrinterW(w32::LPWSTR pszBuffer, w32::LPDWORD pcchBuffer);
  virtual w32::BOOL GetVersionExW(w32::OSVERSIONINFOW* lpVersionInformation);
  virtual w32::DWORD GetCurrentProcessId();
  virtual w32::DWORD GetCurrentThreadId();
  virtual w32::HANDLE CreateFileMappingW(w32::HANDLE hFile, w32::LPSECURITY_ATTRIBUTES lpAttributes,
                                         w32::DWORD flProtect, w32::DWORD dwMaximumSizeHigh,
                                         w32::DWORD dwMaximumSizeLow, w32::LPCWSTR lpName);
  virtual w32::LPVOID MapViewOfFile(w32::HANDLE hFileMappingObject, w32::DWORD dwDesiredAccess,
                                    w32::DWORD dwFileOffsetHigh, w32::DWORD dwFileOffsetLow,
                                    w32::SIZE_T dwNumberOfBytesToMap);
  virtual w32::BOOL UnmapViewOfFile(w32::LPCVOID lpBaseAddress);
  virtual w32::HMODULE LoadLibraryExW(w32::LPCWSTR lpLibFileName, w32::HANDLE hFile, w32::DWORD dwFlags);
  virtual w32::FARPROC GetProcAddress(w32::HMODULE hModule, w32::LPCSTR lpProcName);
  virtual w32::BOOL FreeLibrary(w32::HMODULE hLibModule);
  // the driver data file's time, read without opening the file
  virtual w32::BOOL GetFileAttributesExW(w32::LPCWSTR lpFileName, w32::GET_FILEEX_INFO_LEVELS fInfoLevelId,
                                         w32::LPVOID lpFileInformation);
  virtual w32::LONG CompareFileTime(const w32::FILETIME* lpFileTime1, const w32::FILETIME* lpFileTime2);

  // The current instance; a default one is made when there is none.
  static CWin32APIWrapper* getInstance();
  // Takes ownership of `instance` and destroys the one it replaces; null is ignored.
  static void setInstance(CWin32APIWrapper* instance);
  static bool hasInstance();
  static void destroyInstance();
};

}  // namespace orvane::sdk::rendering::wrapper
