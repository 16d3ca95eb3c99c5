#include "printkit/host/Win32APIWrapper.h"

#include "printkit/host/InstanceSlot.h"

namespace orvane::sdk::rendering::wrapper {

CWin32APIWrapper::~CWin32APIWrapper() = default;

w32::BOOL CWin32APIWrapper::CryptAcquireContextA(w32::HCRYPTPROV* phProv, w32::LPCSTR szContainer,
                                                 w32::LPCSTR szProvider, w32::DWORD dwProvType,
                                                 w32::DWORD dwFlags) {
  return w32::CryptAcquireContextA(phProv, szContainer, szProvider, dwProvType, dwFlags);
}
w32::BOOL CWin32APIWrapper::CryptCreateHash(w32::HCRYPTPROV hProv, w32::ALG_ID Algid,
                                            w32::HCRYPTKEY hKey, w32::DWORD dwFlags,
                                            w32::HCRYPTHASH* phHash) {
  return w32::CryptCreateHash(hProv, Algid, hKey, dwFlags, phHash);
}
w32::BOOL CWin32APIWrapper::CryptHashData(w32::HCRYPTHASH hHash, const w32::BYTE* pbData,
                                          w32::DWORD dwDataLen, w32::DWORD dwFlags) {
  return w32::CryptHashData(hHash, pbData, dwDataLen, dwFlags);
}
w32::BOOL CWin32APIWrapper::CryptGetHashParam(w32::HCRYPTHASH hHash, w32::DWORD dwParam,
                                              w32::BYTE* pbData, w32::DWORD* pdwDataLen,
                                              w32::DWORD dwFlags) {
  return w32::CryptGetHashParam(hHash, dwParam, pbData, pdwDataLen, dwFlags);
}
w32::HANDLE CWin32APIWrapper::CreateFileW(w32::LPCWSTR lpFileName, w32::DWORD dwDesiredAccess,
                                          w32::DWORD dwShareMode,
                                          w32::LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                          w32::DWORD dwCreationDisposition,
                                          w32::DWORD dwFlagsAndAttributes,
                                          w32::HANDLE hTemplateFile) {
  return w32::CreateFileW(lpFileName, dwDesiredAccess, dwShareMode, lpSecurityAttributes,
                          dwCreationDisposition, dwFlagsAndAttributes, hTemplateFile);
}
w32::DWORD CWin32APIWrapper::GetFileSize(w32::HANDLE hFile, w32::LPDWORD lpFileSizeHigh) {
  return w32::GetFileSize(hFile, lpFileSizeHigh);
}
w32::BOOL CWin32APIWrapper::ReadFile(w32::HANDLE hFile, w32::LPVOID lpBuffer,
                                     w32::DWORD nNumberOfBytesToRead,
                                     w32::LPDWORD lpNumberOfBytesRead,
                                     w32::LPOVERLAPPED lpOverlapped) {
  return w32::ReadFile(hFile, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped);
}
w32::BOOL CWin32APIWrapper::CloseHandle(w32::HANDLE hObject) { return w32::CloseHandle(hObject); }
int CWin32APIWrapper::LCIDToLocaleName(w32::LCID Locale, w32::LPWSTR lpName, int cchName,
                                       w32::DWORD dwFlags) {
  return w32::LCIDToLocaleName(Locale, lpName, cchName, dwFlags);
}
w32::RPC_STATUS CWin32APIWrapper::UuidToStringA(const w32::UUID* Uuid, w32::RPC_CSTR* StringUuid) {
  return w32::UuidToStringA(Uuid, StringUuid);
}

PRINTKIT_INSTANCE_SLOT_MEMBERS(CWin32APIWrapper)

}  // namespace orvane::sdk::rendering::wrapper
