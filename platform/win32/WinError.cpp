/*
 * Keeps one last error code for each thread, so threads do not overwrite each other's.
 */
#include "platform/win32/WinTypes.h"

namespace platform::win32 {

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD dwErrCode) { lastError = dwErrCode; }

}  // namespace platform::win32
