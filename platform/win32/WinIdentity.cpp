// The user and computer names and the processor of the Windows base calls.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/system/SystemInfo.h"
#include "platform/win32/WinSystem.h"

namespace platform::win32 {

namespace {

std::string loginName() {
  // Backs the strings that entry points into, so it must stay alive until pw_name has been copied
  // into the returned string.
  std::vector<char> scratch(16384);
  passwd entry{};
  passwd* found = nullptr;
  // The effective user decides, not the real one. A failed lookup, a missing entry or an empty
  // name falls through to USER, and without that variable the result is empty.
  if (::getpwuid_r(::geteuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && *found->pw_name != '\0')
    return found->pw_name;
  const char* user = std::getenv("USER");
  return user != nullptr ? user : "";
}

std::string hostName() {
  char name[256] = {};
  // One byte less than the array is offered, so the zero at the end survives even when a long name
  // is cut.
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace

BOOL GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer) {
  if (pcbBuffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string name = loginName();
  if (name.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  // Counts the terminator: "alice" needs 6, and 6 is reported both when the buffer is too small
  // and on success.
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (lpBuffer == nullptr || *pcbBuffer < needed) {
    *pcbBuffer = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpBuffer, name.c_str(), needed);
  *pcbBuffer = needed;
  return 1;
}

BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize) {
  if (nSize == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string name = hostName();
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (lpBuffer == nullptr || *nSize < needed) {
    *nSize = needed;
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  // The terminator is copied but left out of the reported length: "host" needs a buffer of 5 and
  // reports 4, unlike GetUserNameA.
  std::memcpy(lpBuffer, name.c_str(), needed);
  *nSize = needed - 1;
  return 1;
}

WORD processorArchitectureOf(const char* machine) {
  const std::string m = machine != nullptr ? machine : "";
  if (m == "x86_64" || m == "amd64") return PROCESSOR_ARCHITECTURE_AMD64;
  if (m == "aarch64" || m == "arm64") return PROCESSOR_ARCHITECTURE_ARM64;
  // Must follow the exact arm64 test, since "arm64" also starts with "arm"; "armv7l" ends up here.
  if (m.rfind("arm", 0) == 0) return PROCESSOR_ARCHITECTURE_ARM;
  if (m == "i386" || m == "i486" || m == "i586" || m == "i686" || m == "x86") return PROCESSOR_ARCHITECTURE_INTEL;
  if (m == "ia64") return PROCESSOR_ARCHITECTURE_IA64;
  return PROCESSOR_ARCHITECTURE_UNKNOWN;
}

void GetNativeSystemInfo(SYSTEM_INFO* lpSystemInfo) {
  if (lpSystemInfo == nullptr) return;
  *lpSystemInfo = SYSTEM_INFO{};
  lpSystemInfo->wProcessorArchitecture = processorArchitectureOf(system::machine().c_str());
  const long page = ::sysconf(_SC_PAGESIZE);
  const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on failure, so only positive answers are used.
  lpSystemInfo->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
  lpSystemInfo->dwAllocationGranularity = 65536;
  lpSystemInfo->dwNumberOfProcessors = cpus > 0 ? static_cast<DWORD>(cpus) : 1;
}

}  // namespace platform::win32
