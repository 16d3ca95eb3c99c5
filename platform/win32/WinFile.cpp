/*
 * Lets callers read files through Windows-style handles while POSIX descriptors do the work.
 * CreateFileW opens a descriptor and registers a FileObject that owns it; GetFileSize, ReadFile
 * and detail::fileDescriptorOf find that object again by its handle, and CloseHandle gives the
 * handle up. GetFileAttributesExW works by name through stat and needs no handle. The Windows
 * calls leave the reason for a failure in the thread's last error.
 */
#include "platform/win32/WinFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/text/Utf.h"
#include "platform/win32/HandleTable.h"

namespace platform::win32 {

namespace {

// Owns its descriptor: destroying the object closes it, and -1 means there is none to close.
struct FileObject : detail::HandleObject {
  int fd = -1;
  ~FileObject() override {
    if (fd >= 0) ::close(fd);
  }
};

// Codes without a case of their own, such as EIO, come out as ERROR_INVALID_PARAMETER.
DWORD errnoToError(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

}  // namespace

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  if (lpFileName == nullptr || *lpFileName == u'\0') {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  int flags = O_CLOEXEC;
  const bool read = (dwDesiredAccess & GENERIC_READ) != 0;
  const bool write = (dwDesiredAccess & GENERIC_WRITE) != 0;
  // A request for neither read nor write falls through to O_RDONLY.
  flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  switch (dwCreationDisposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
      // Truncating needs write access, so the request is refused before open() could touch the
      // file.
      if (!write) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      flags |= O_TRUNC;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  const std::string path = platform::text::utf16ToUtf8(lpFileName);
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) {
    SetLastError(errnoToError(errno));
    return INVALID_HANDLE_VALUE;
  }
  struct stat st {};
  // open() accepts a directory for reading, so it must be caught here. No FileObject owns the
  // descriptor yet, hence the explicit close.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  auto object = std::make_unique<FileObject>();
  object->fd = fd;
  SetLastError(ERROR_SUCCESS);
  return detail::registerHandle(std::move(object));
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  auto* file = detail::findHandleAs<FileObject>(hFile);
  struct stat st {};
  if (file == nullptr || ::fstat(file->fd, &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  // The size is split into two halves: 5 GiB, 5368709120 bytes, gives 1 in the high part and
  // 1073741824 as the return value.
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (lpFileSizeHigh != nullptr) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
  // The low half of a real size can equal INVALID_FILE_SIZE; the cleared last error tells such a
  // size from a failure.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

int detail::fileDescriptorOf(HANDLE hFile) {
  const auto* file = detail::findHandleAs<FileObject>(hFile);
  return file == nullptr ? -1 : file->fd;
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = 0;
  auto* file = detail::findHandleAs<FileObject>(hFile);
  if (file == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToRead != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DWORD total = 0;
  auto* out = static_cast<unsigned char*>(lpBuffer);
  // One read() may bring fewer bytes than asked, so the loop goes on until the count is reached,
  // the file ends or an error comes. After an error the bytes already read are still counted in
  // lpNumberOfBytesRead.
  while (total < nNumberOfBytesToRead) {
    const ssize_t n = ::read(file->fd, out + total, nNumberOfBytesToRead - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastError(errnoToError(errno));
      if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = total;
      return 0;
    }
    if (n == 0) break;  // end of file: success with fewer bytes, as on Windows
    total += static_cast<DWORD>(n);
  }
  if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = total;
  SetLastError(ERROR_SUCCESS);
  return 1;
}

BOOL CloseHandle(HANDLE hObject) {
  if (!detail::closeHandle(hObject)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return 1;
}

}  // namespace platform::win32

namespace platform::win32 {

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t kEpochDifference = 11644473600ull;

FILETIME toFileTime(const struct timespec& t) {
  // FILETIME counts 100 ns ticks from 1601. One second after the 1970 epoch is (1 + 11644473600) *
  // 10000000 = 116444736010000000. Times between 1601 and 1970 work too, because the unsigned sum
  // wraps back into range.
  const uint64_t ticks = (static_cast<uint64_t>(t.tv_sec) + kEpochDifference) * 10000000ull +
                         static_cast<uint64_t>(t.tv_nsec) / 100u;
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace

BOOL GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation) {
  if (lpFileName == nullptr || *lpFileName == u'\0' || lpFileInformation == nullptr ||
      fInfoLevelId != GetFileExInfoStandard) {
    SetLastError(lpFileName == nullptr || *lpFileName == u'\0' ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string path = platform::text::utf16ToUtf8(lpFileName);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    SetLastError(errnoToError(errno));
    return 0;
  }
  auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(lpFileInformation);
  data->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  // Read-only goes by the owner's write bit, whoever is asking.
  if ((st.st_mode & S_IWUSR) == 0) data->dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
  // FILE_ATTRIBUTE_NORMAL is valid only alone, so it is set just when nothing else applies.
  if (data->dwFileAttributes == 0) data->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
  // POSIX keeps no creation time; the status change time stands in for it.
  data->ftCreationTime = toFileTime(st.st_ctim);
  data->ftLastAccessTime = toFileTime(st.st_atim);
  data->ftLastWriteTime = toFileTime(st.st_mtim);
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  SetLastError(ERROR_SUCCESS);
  return 1;
}

LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2) {
  const auto value = [](const FILETIME* t) {
    return t == nullptr ? 0ull : (static_cast<uint64_t>(t->dwHighDateTime) << 32) | t->dwLowDateTime;
  };
  // A null time counts as 0, the earliest value there is. Joining the halves first lets the high
  // part decide, and the result is a sign because a 64-bit difference need not fit a LONG.
  const uint64_t a = value(lpFileTime1), b = value(lpFileTime2);
  return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace platform::win32
