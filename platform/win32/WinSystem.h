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

// ---- who and what runs the process

inline constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
inline constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;

// The user's login name. *pcbBuffer is the buffer's size and receives the
// length with its NUL; a small buffer fails with ERROR_INSUFFICIENT_BUFFER.
BOOL GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer);
// The host's name. *nSize is the buffer's size; it receives the length
// without the NUL, or with it when the buffer is too small (ERROR_BUFFER_OVERFLOW).
BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize);

inline constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
inline constexpr WORD PROCESSOR_ARCHITECTURE_ARM = 5;
inline constexpr WORD PROCESSOR_ARCHITECTURE_IA64 = 6;
inline constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
inline constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
inline constexpr WORD PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;

struct SYSTEM_INFO {
  WORD wProcessorArchitecture;
  WORD wReserved;
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  ULONG_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};

// The processor as uname reports it: x86-64, 64-bit ARM, 32-bit ARM, x86,
// anything else PROCESSOR_ARCHITECTURE_UNKNOWN.
void GetNativeSystemInfo(SYSTEM_INFO* lpSystemInfo);
// The same mapping for a machine name of uname ("x86_64", "aarch64").
WORD processorArchitectureOf(const char* machine);

}  // namespace platform::win32
