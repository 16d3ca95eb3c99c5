#pragma once
// Named shared blocks under the Windows names. A block lives in this process
// only (never a /dev/shm object), as long as a handle or a view of it does.
// Creating a name that exists answers the existing block with
// ERROR_ALREADY_EXISTS, as Windows does: callers that must own the block
// refuse it then.
#include <cstddef>
#include <string>

#include "platform/win32/WinFile.h"
#include "platform/win32/WinTypes.h"

namespace platform::win32 {

using SIZE_T = size_t;

inline constexpr DWORD PAGE_READONLY = 0x02;
inline constexpr DWORD PAGE_READWRITE = 0x04;
inline constexpr DWORD FILE_MAP_WRITE = 0x0002;
inline constexpr DWORD FILE_MAP_READ = 0x0004;
inline constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;

// Page-file blocks only: hFile is INVALID_HANDLE_VALUE. Null on failure; the
// handle is closed with CloseHandle.
HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes, DWORD flProtect,
                          DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName);
// The whole block from the offset when dwNumberOfBytesToMap is 0.
LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                     DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap);
BOOL UnmapViewOfFile(LPCVOID lpBaseAddress);

namespace detail {
// Writes into the named block at offset 0, as a driver that was handed the
// name does; false when there is no such block or the bytes do not fit.
bool writeNamedBlock(const std::u16string& name, const void* bytes, size_t size);
}  // namespace detail

}  // namespace platform::win32
