/*
 * Answers Windows version and identity queries from the host: version strings are parsed into
 * numbers, and the ids come straight from getpid and gettid.
 */
#include "platform/win32/WinSystem.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/system/SystemInfo.h"

namespace platform::win32 {

BOOL GetVersionExW(OSVERSIONINFOW* info) {
  if (info == nullptr || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOW)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const std::string version = system::osVersionString();
  char* end = nullptr;
  // The first strtoul stops at the dot, so "14.2.1" gives major 14 and then minor 2 from the text
  // after it; a bare "14" gives minor 0.
  const unsigned long major = std::strtoul(version.c_str(), &end, 10);
  const unsigned long minor = end != nullptr && *end == '.' ? std::strtoul(end + 1, nullptr, 10) : 0;
  *info = OSVERSIONINFOW{};
  info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
  info->dwMajorVersion = static_cast<DWORD>(major);
  info->dwMinorVersion = static_cast<DWORD>(minor);
  info->dwBuildNumber = static_cast<DWORD>(std::strtoul(system::buildNumberString().c_str(), nullptr, 10));
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  return 1;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

DWORD GetCurrentThreadId() { return static_cast<DWORD>(::gettid()); }

}  // namespace platform::win32
