#pragma once
// The loader calls under the Windows names, over platform/dynlib: a library is
// loaded by absolute path only, never through a search path.
#include "platform/win32/WinTypes.h"

namespace platform::win32 {

using HMODULE = void*;
using FARPROC = void (*)();

inline constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x00000008;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;

// hFile must be null. A relative path fails with ERROR_MOD_NOT_FOUND.
HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
BOOL FreeLibrary(HMODULE hLibModule);

}  // namespace platform::win32
