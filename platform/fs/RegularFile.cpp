/*
 * Reads plain files through one descriptor that is checked both by path and after opening.
 * RegularFile keeps the descriptor and the size seen at the open, and reads by absolute offset, so
 * reads share no position. RegularFileStream puts a seekable buffer over it, refilled by underflow
 * and moved by seekpos, while readRegularFile loads a file in one call. A refused open leaves the
 * object closed, with the reason in its error text.
 */
#include "platform/fs/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace platform::fs {
namespace {

std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

}  // namespace

RegularFile::~RegularFile() { close(); }

// The source is left with -1, so its destructor cannot close the descriptor that now belongs here.
RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)), error_(std::move(other.error_)) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
    error_ = std::move(other.error_);
  }
  return *this;
}

void RegularFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

bool RegularFile::open(const std::filesystem::path& path) {
  // The previous file goes first, so a refused open never leaves the old descriptor behind.
  close();
  missing_ = false;
  const std::string name = path.string();
  struct stat st{};
  // Looked at before the open so that no device is ever opened; looked at
  // again on the descriptor, since the name may change hands in between.
  if (::stat(name.c_str(), &st) != 0) {
    missing_ = errno == ENOENT || errno == ENOTDIR;
    error_ = "cannot open " + name + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error_ = name + " is " + kindOf(st.st_mode);
    return false;
  }
  // Non-blocking so that a FIFO put in the file's place cannot hold the open.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error_ = "cannot open " + name + ": " + std::strerror(errno);
    return false;
  }
  if (::fstat(fd, &st) != 0) {
    error_ = "cannot open " + name + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error_ = name + " is " + kindOf(st.st_mode);
    ::close(fd);
    return false;
  }
  // The flag served only the open; it is cleared because descriptor() hands this descriptor to
  // other calls.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  size_ = static_cast<uint64_t>(st.st_size);
  error_.clear();
  return true;
}

bool RegularFile::privateToUser(const std::filesystem::path& path) const {
  struct stat st{};
  struct stat link{};
  // Matching device and inode numbers tie the path to the open file, so a file swapped in later
  // fails. lstat reports a link as a link, which S_ISREG refuses. Mode 0600 passes the last test;
  // 0640 leaves 040 and fails.
  return fd_ >= 0 && ::fstat(fd_, &st) == 0 && ::lstat(path.string().c_str(), &link) == 0 && S_ISREG(link.st_mode) &&
         link.st_dev == st.st_dev && link.st_ino == st.st_ino && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

long long RegularFile::readAt(uint64_t offset, void* out, size_t n) const {
  if (fd_ < 0) return -1;
  size_t got = 0;
  auto* p = static_cast<char*>(out);
  while (got < n) {
    // pread may return less than asked, so the loop goes on until n bytes or the end. With 100
    // wanted and 60 read, the next call asks for 40 at offset + 60.
    const ssize_t r = ::pread(fd_, p + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<long long>(got);
}

// The base class is built before buffer_, so it starts with no buffer; rdbuf attaches the finished
// one and clears the error state that the null left.
RegularFileStream::RegularFileStream(const std::filesystem::path& path) : std::istream(nullptr) {
  rdbuf(&buffer_);
  if (!buffer_.file.open(path)) {
    setstate(std::ios::failbit);
    return;
  }
  buffer_.bytes = std::make_unique<char[]>(Buffer::kSize);
}

RegularFileStream::Buffer::int_type RegularFileStream::Buffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  // The used-up buffer's length moves start to the next unread byte: a full first buffer takes it
  // from 0 to 65536. After a seek the buffer is empty and start stays at the target.
  start += static_cast<uint64_t>(egptr() - eback());
  const long long n = bytes ? file.readAt(start, bytes.get(), sought ? kAfterSeek : kSize) : -1;
  sought = false;
  if (n <= 0) {
    // The end and a read error both leave an empty buffer, so start is not advanced twice by a
    // later call.
    setg(bytes.get(), bytes.get(), bytes.get());
    return traits_type::eof();
  }
  setg(bytes.get(), bytes.get(), bytes.get() + n);
  return traits_type::to_int_type(*gptr());
}

RegularFileStream::Buffer::pos_type RegularFileStream::Buffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                                       std::ios_base::openmode which) {
  const auto here = static_cast<off_type>(start) + (gptr() - eback());
  const off_type base = dir == std::ios_base::beg   ? 0
                        : dir == std::ios_base::cur ? here
                                                    : static_cast<off_type>(file.size());
  return seekpos(pos_type(base + off), which);
}

RegularFileStream::Buffer::pos_type RegularFileStream::Buffer::seekpos(pos_type pos, std::ios_base::openmode which) {
  const auto target = static_cast<off_type>(pos);
  if (!(which & std::ios_base::in) || !file.isOpen() || target < 0) return pos_type(off_type(-1));
  // A position inside what is buffered is only a move of the read pointer.
  const auto held = static_cast<off_type>(egptr() - eback());
  // With start 65536 and 65536 bytes held, target 70000 moves the pointer to index 4464. Target
  // 131072, just past the last byte, also counts as inside; the next underflow then reads on from
  // there.
  if (target >= static_cast<off_type>(start) && target - static_cast<off_type>(start) <= held) {
    setg(eback(), eback() + (target - static_cast<off_type>(start)), egptr());
  } else {
    start = static_cast<uint64_t>(target);
    setg(bytes.get(), bytes.get(), bytes.get());
    sought = true;
  }
  return pos;
}

bool readRegularFile(const std::filesystem::path& path, std::string& out, uint64_t maxBytes, std::string* error) {
  out.clear();
  RegularFile file;
  if (!file.open(path)) {
    if (error) *error = file.error();
    return false;
  }
  // Checked before the allocation, so a huge sparse file costs no memory.
  if (file.size() > maxBytes) {
    if (error) *error = path.string() + " is larger than " + std::to_string(maxBytes) + " bytes";
    return false;
  }
  try {
    out.resize(static_cast<size_t>(file.size()));
  } catch (const std::bad_alloc&) {
    if (error) *error = path.string() + " does not fit in memory";
    return false;
  }
  const long long got = file.readAt(0, out.data(), out.size());
  if (got < 0) {
    if (error) *error = "cannot read " + path.string() + ": " + std::strerror(errno);
    out.clear();
    return false;
  }
  // Drops the zero bytes that resize left behind a short read; growth after the open is not read.
  out.resize(static_cast<size_t>(got));
  return true;
}

}  // namespace platform::fs
