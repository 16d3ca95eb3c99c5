#include "platform/fs/AtomicOutputFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/crypto/Digest.h"

namespace platform::fs {

namespace {
constexpr size_t kBufferSize = 1 << 16;
// Bytes after which the disk is asked to start writing what the file has so far, so that
// commit's sync finds most of it written while the caller was still making the rest.
constexpr size_t kWritebackStep = size_t{4} << 20;
}

AtomicOutputFile::AtomicOutputFile(std::filesystem::path target) : target_(std::move(target)) {
  // The kernel's generator: the name only has to be unguessable, and the
  // crypto library's first call would set up its whole generator for it.
  uint8_t salt[6] = {};
  (void)::getrandom(salt, sizeof salt, 0);
  temporary_ = target_;
  temporary_ += "." + crypto::toHex(salt, sizeof salt) + ".tmp";
}

AtomicOutputFile::~AtomicOutputFile() { discard(); }

bool AtomicOutputFile::open() {
  if (file_ != nullptr) return true;
  const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    error_ = errno;
    return false;
  }
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    error_ = errno;
    ::close(fd);
    ::unlink(temporary_.c_str());
    return false;
  }
  // Without a buffer of ours the C library keeps its own of 4 KB, whatever
  // size is asked: the file would go out in a system call per 4 KB.
  if (buffer_ == nullptr) buffer_.reset(new (std::nothrow) char[kBufferSize]);
  std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize);
  error_ = 0;
  unsynced_ = 0;
  return true;
}

void AtomicOutputFile::fail(int error) {
  if (error_ == 0) error_ = error != 0 ? error : EIO;
}

bool AtomicOutputFile::write(const void* data, size_t size) {
  if (file_ == nullptr) fail(EBADF);
  if (error_ != 0) return false;
  if (size != 0 && std::fwrite(data, 1, size, file_) != size) fail(errno);
  unsynced_ += size;
  if (error_ == 0 && unsynced_ >= kWritebackStep) {
    unsynced_ = 0;
    if (std::fflush(file_) != 0) fail(errno);
    // Only a start: it waits for nothing, and where the system cannot, commit's sync does it all.
    else (void)::sync_file_range(::fileno(file_), 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  return error_ == 0;
}

bool AtomicOutputFile::commit() {
  if (file_ == nullptr) fail(EBADF);
  if (error_ == 0 && std::fflush(file_) != 0) fail(errno);
  if (error_ == 0 && ::fsync(::fileno(file_)) != 0) fail(errno);
  if (file_ != nullptr) {
    if (std::fclose(file_) != 0) fail(errno);
    file_ = nullptr;
  }
  if (error_ == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) fail(errno);
  if (error_ != 0) {
    ::unlink(temporary_.c_str());
    return false;
  }
  return true;
}

void AtomicOutputFile::discard() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
  ::unlink(temporary_.c_str());
}

}  // namespace platform::fs
