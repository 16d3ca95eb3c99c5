/*
 * Passes Win32 printing, hashing, file, mapping and module calls to the platform's functions of
 * the same names, with arguments and results unchanged and no state kept between them. Code that
 * calls through the shared instance can be given other answers by replacing that instance. The
 * w32:: before each forwarded name is needed: without it, lookup inside the class would find the
 * method itself, and the call would recurse without end.
 */
#include "printkit/host/Win32APIWrapper.h"

#include "printkit/host/InstanceSlot.h"

namespace orvane::sdk::rendering::wrapper {

CWin32APIWrapper::~CWin32APIWrapper() = default;

w32::BOOL CWin32APIWrapper::GetPrinterDriverW(w32::HANDLE hPrinter, w32::LPWSTR pEnvironment, w32::DWORD Level,
                                              w32::LPBYTE pDriverInfo, w32::DWORD cbBuf,
                                              w32::LPDWORD pcbNeeded) {
  // Win32 callers usually call this twice: first with cbBuf 0, which fails but puts the needed
  // byte count in *pcbNeeded, then with a buffer of that size.
  return w32::GetPrinterDriverW(hPrinter, pEnvironment, Level, pDriverInfo, cbBuf, pcbNeeded);
}
w32::BOOL CWin32APIWrapper::EnumPrintersW(w32::DWORD Flags, w32::LPWSTR Name, w32::DWORD Level,
                                          w32::LPBYTE pPrinterEnum, w32::DWORD cbBuf, w32::LPDWORD pcbNeeded,
                                          w32::LPDWORD pcReturned) {
  // pcbNeeded counts bytes and pcReturned counts records. The buffer also holds the strings the
  // records point to, so it must outlive their use.
  return w32::EnumPrintersW(Flags, Name, Level, pPrinterEnum, cbBuf, pcbNeeded, pcReturned);
}

w32::BOOL CWin32APIWrapper::CryptAcquireContextA(w32::HCRYPTPROV* phProv, w32::LPCSTR szContainer,
                                                 w32::LPCSTR szProvider, w32::DWORD dwProvType,
                                                 w32::DWORD dwFlags) {
  return w32::CryptAcquireContextA(phProv, szContainer, szProvider, dwProvType, dwFlags);
}
w32::BOOL CWin32APIWrapper::CryptCreateHash(w32::HCRYPTPROV hProv, w32::ALG_ID Algid,
                                            w32::HCRYPTKEY hKey, w32::DWORD dwFlags,
                                            w32::HCRYPTHASH* phHash) {
  // The hash handle belongs to the provider handle, so hProv has to stay open while the hash is in
  // use.
  return w32::CryptCreateHash(hProv, Algid, hKey, dwFlags, phHash);
}
w32::BOOL CWin32APIWrapper::CryptHashData(w32::HCRYPTHASH hHash, const w32::BYTE* pbData,
                                          w32::DWORD dwDataLen, w32::DWORD dwFlags) {
  return w32::CryptHashData(hHash, pbData, dwDataLen, dwFlags);
}
w32::BOOL CWin32APIWrapper::CryptGetHashParam(w32::HCRYPTHASH hHash, w32::DWORD dwParam,
                                              w32::BYTE* pbData, w32::DWORD* pdwDataLen,
                                              w32::DWORD dwFlags) {
  // *pdwDataLen goes in as the buffer's size and comes back as the length written. Once the hash
  // value has been read, Win32 accepts no more data for that hash.
  return w32::CryptGetHashParam(hHash, dwParam, pbData, pdwDataLen, dwFlags);
}
w32::BOOL CWin32APIWrapper::OpenPrinterW(w32::LPWSTR pPrinterName, w32::HANDLE* phPrinter,
                                         w32::PRINTER_DEFAULTSW* pDefault) {
  return w32::OpenPrinterW(pPrinterName, phPrinter, pDefault);
}
w32::BOOL CWin32APIWrapper::ClosePrinter(w32::HANDLE hPrinter) { return w32::ClosePrinter(hPrinter); }
w32::DWORD CWin32APIWrapper::StartDocPrinterW(w32::HANDLE hPrinter, w32::DWORD Level, w32::LPBYTE pDocInfo) {
  // Returns a job number and not a BOOL; 0 means failure. The document calls run in order: open,
  // start document, start page, write, end page, end document, close.
  return w32::StartDocPrinterW(hPrinter, Level, pDocInfo);
}
w32::BOOL CWin32APIWrapper::WritePrinter(w32::HANDLE hPrinter, w32::LPVOID pBuf, w32::DWORD cbBuf,
                                         w32::LPDWORD pcWritten) {
  // *pcWritten can be compared with cbBuf to find out whether the whole buffer was taken.
  return w32::WritePrinter(hPrinter, pBuf, cbBuf, pcWritten);
}
w32::BOOL CWin32APIWrapper::StartPagePrinter(w32::HANDLE hPrinter) { return w32::StartPagePrinter(hPrinter); }
w32::BOOL CWin32APIWrapper::EndPagePrinter(w32::HANDLE hPrinter) { return w32::EndPagePrinter(hPrinter); }
w32::BOOL CWin32APIWrapper::EndDocPrinter(w32::HANDLE hPrinter) { return w32::EndDocPrinter(hPrinter); }
// Drops the spooled document, where EndDocPrinter completes it.
w32::BOOL CWin32APIWrapper::AbortPrinter(w32::HANDLE hPrinter) { return w32::AbortPrinter(hPrinter); }
w32::HANDLE CWin32APIWrapper::CreateFileW(w32::LPCWSTR lpFileName, w32::DWORD dwDesiredAccess,
                                          w32::DWORD dwShareMode,
                                          w32::LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                          w32::DWORD dwCreationDisposition,
                                          w32::DWORD dwFlagsAndAttributes,
                                          w32::HANDLE hTemplateFile) {
  // Failure is INVALID_HANDLE_VALUE and not null, so a plain null test would take a failed open
  // for a good handle.
  return w32::CreateFileW(lpFileName, dwDesiredAccess, dwShareMode, lpSecurityAttributes,
                          dwCreationDisposition, dwFlagsAndAttributes, hTemplateFile);
}
w32::DWORD CWin32APIWrapper::GetFileSize(w32::HANDLE hFile, w32::LPDWORD lpFileSizeHigh) {
  // Returns the low 32 bits of the size: a file of 4 GiB plus 10 bytes gives 10, with 1 in
  // *lpFileSizeHigh. Without the high part, such a file looks tiny.
  return w32::GetFileSize(hFile, lpFileSizeHigh);
}
w32::BOOL CWin32APIWrapper::ReadFile(w32::HANDLE hFile, w32::LPVOID lpBuffer,
                                     w32::DWORD nNumberOfBytesToRead,
                                     w32::LPDWORD lpNumberOfBytesRead,
                                     w32::LPOVERLAPPED lpOverlapped) {
  // For a synchronous read, success with 0 bytes read means the end of the file, so a loop has to
  // test the count as well as the result.
  return w32::ReadFile(hFile, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped);
}
w32::BOOL CWin32APIWrapper::CloseHandle(w32::HANDLE hObject) { return w32::CloseHandle(hObject); }
int CWin32APIWrapper::LCIDToLocaleName(w32::LCID Locale, w32::LPWSTR lpName, int cchName,
                                       w32::DWORD dwFlags) {
  // The result counts characters with the closing null, so "en-US" gives 6; 0 means failure.
  return w32::LCIDToLocaleName(Locale, lpName, cchName, dwFlags);
}
w32::RPC_STATUS CWin32APIWrapper::UuidToStringA(const w32::UUID* Uuid, w32::RPC_CSTR* StringUuid) {
  // Success is RPC_S_OK, which is 0, the reverse of the BOOL calls here. The string is allocated
  // for the caller, who releases it with RpcStringFree.
  return w32::UuidToStringA(Uuid, StringUuid);
}

w32::HDC CWin32APIWrapper::CreateDCW(w32::LPCWSTR pwszDriver, w32::LPCWSTR pwszDevice, w32::LPCWSTR pszPort,
                                     const w32::DEVMODEW* pdm) {
  // The caller owns the returned context and ends it with DeleteDC; null means failure.
  return w32::CreateDCW(pwszDriver, pwszDevice, pszPort, pdm);
}
int CWin32APIWrapper::ExtEscape(w32::HDC hdc, int iEscape, int cjInput, w32::LPCSTR lpInData, int cjOutput,
                                w32::LPSTR lpOutData) {
  // The result has three cases: above 0 is success, 0 means the escape is not supported, and below
  // 0 is an error.
  return w32::ExtEscape(hdc, iEscape, cjInput, lpInData, cjOutput, lpOutData);
}
w32::BOOL CWin32APIWrapper::DeleteDC(w32::HDC hdc) { return w32::DeleteDC(hdc); }
int CWin32APIWrapper::DeviceCapabilitiesW(w32::LPCWSTR pDevice, w32::LPCWSTR pPort, w32::WORD fwCapability,
                                          w32::LPWSTR pOutput, const w32::DEVMODEW* pDevMode) {
  // With a null pOutput, list queries return the number of entries, which lets the caller size the
  // array for a second call; -1 is failure.
  return w32::DeviceCapabilitiesW(pDevice, pPort, fwCapability, pOutput, pDevMode);
}
int CWin32APIWrapper::GetDeviceCaps(w32::HDC hdc, int index) { return w32::GetDeviceCaps(hdc, index); }
w32::LONG CWin32APIWrapper::DocumentPropertiesW(w32::HWND hWnd, w32::HANDLE hPrinter, w32::LPWSTR pDeviceName,
                                                w32::PDEVMODEW pDevModeOutput, w32::PDEVMODEW pDevModeInput,
                                                w32::DWORD fMode) {
  // With fMode 0 the result is the byte size of the full DEVMODE, including the driver's private
  // part, so a buffer of sizeof(DEVMODEW) can be too small. Negative results are errors.
  return w32::DocumentPropertiesW(hWnd, hPrinter, pDeviceName, pDevModeOutput, pDevModeInput, fMode);
}
w32::BOOL CWin32APIWrapper::GetPrinterW(w32::HANDLE hPrinter, w32::DWORD Level, w32::LPBYTE pPrinter,
                                        w32::DWORD cbBuf, w32::LPDWORD pcbNeeded) {
  return w32::GetPrinterW(hPrinter, Level, pPrinter, cbBuf, pcbNeeded);
}
w32::BOOL CWin32APIWrapper::GetDefaultPrinterW(w32::LPWSTR pszBuffer, w32::LPDWORD pcchBuffer) {
  // *pcchBuffer counts characters, not bytes, unlike the cbBuf of the printer calls above.
  return w32::GetDefaultPrinterW(pszBuffer, pcchBuffer);
}
w32::BOOL CWin32APIWrapper::GetVersionExW(w32::OSVERSIONINFOW* lpVersionInformation) {
  // The caller must set dwOSVersionInfoSize in the structure before the call.
  return w32::GetVersionExW(lpVersionInformation);
}
w32::DWORD CWin32APIWrapper::GetCurrentProcessId() { return w32::GetCurrentProcessId(); }
w32::DWORD CWin32APIWrapper::GetCurrentThreadId() { return w32::GetCurrentThreadId(); }
w32::HANDLE CWin32APIWrapper::CreateFileMappingW(w32::HANDLE hFile, w32::LPSECURITY_ATTRIBUTES lpAttributes,
                                                 w32::DWORD flProtect, w32::DWORD dwMaximumSizeHigh,
                                                 w32::DWORD dwMaximumSizeLow, w32::LPCWSTR lpName) {
  // Failure is null here, unlike CreateFileW. Both size halves at 0 take the current size of the
  // file, which fails for an empty one.
  return w32::CreateFileMappingW(hFile, lpAttributes, flProtect, dwMaximumSizeHigh, dwMaximumSizeLow, lpName);
}
w32::LPVOID CWin32APIWrapper::MapViewOfFile(w32::HANDLE hFileMappingObject, w32::DWORD dwDesiredAccess,
                                            w32::DWORD dwFileOffsetHigh, w32::DWORD dwFileOffsetLow,
                                            w32::SIZE_T dwNumberOfBytesToMap) {
  // The offset is split in two halves, so 4 GiB is high 1 and low 0, and it must be a multiple of
  // the allocation granularity. A byte count of 0 maps up to the end of the mapping.
  return w32::MapViewOfFile(hFileMappingObject, dwDesiredAccess, dwFileOffsetHigh, dwFileOffsetLow,
                            dwNumberOfBytesToMap);
}
w32::BOOL CWin32APIWrapper::UnmapViewOfFile(w32::LPCVOID lpBaseAddress) {
  // Takes the address MapViewOfFile returned; closing the mapping handle does not remove the view.
  return w32::UnmapViewOfFile(lpBaseAddress);
}
w32::HMODULE CWin32APIWrapper::LoadLibraryExW(w32::LPCWSTR lpLibFileName, w32::HANDLE hFile, w32::DWORD dwFlags) {
  return w32::LoadLibraryExW(lpLibFileName, hFile, dwFlags);
}
w32::FARPROC CWin32APIWrapper::GetProcAddress(w32::HMODULE hModule, w32::LPCSTR lpProcName) {
  // The export's name is a narrow string even though the module was loaded by a wide one. The
  // address is good for as long as the module stays loaded.
  return w32::GetProcAddress(hModule, lpProcName);
}
w32::BOOL CWin32APIWrapper::FreeLibrary(w32::HMODULE hLibModule) { return w32::FreeLibrary(hLibModule); }
w32::BOOL CWin32APIWrapper::GetFileAttributesExW(w32::LPCWSTR lpFileName, w32::GET_FILEEX_INFO_LEVELS fInfoLevelId,
                                                 w32::LPVOID lpFileInformation) {
  return w32::GetFileAttributesExW(lpFileName, fInfoLevelId, lpFileInformation);
}
w32::LONG CWin32APIWrapper::CompareFileTime(const w32::FILETIME* lpFileTime1, const w32::FILETIME* lpFileTime2) {
  // Gives -1, 0 or 1 for earlier, equal or later, so it can't be used as a true-or-false test of
  // equality.
  return w32::CompareFileTime(lpFileTime1, lpFileTime2);
}

// Objects handed to setInstance must come from new, since the slot ends them with delete.
PRINTKIT_INSTANCE_SLOT_MEMBERS(CWin32APIWrapper)

}  // namespace orvane::sdk::rendering::wrapper
