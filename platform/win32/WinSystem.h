#pragma once
// The version and identity calls of the Windows base, over platform/system and
// the process's own ids.
#include "platform/win32/WinTypes.h"

namespace platform::win32 {

inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};

// The extended record: the same version, and the service pack and product
// fields, which this layer leaves as the caller set them.
struct OSVERSIONINFOEXW : OSVERSIONINFOW {
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};

// The NT platform with the version of platform::system::osVersionString.
// dwOSVersionInfoSize must hold the record's size.
BOOL GetVersionExW(OSVERSIONINFOW* lpVersionInformation);
DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();

}  // namespace platform::win32
