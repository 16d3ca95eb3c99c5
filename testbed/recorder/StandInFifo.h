#pragma once
// The test's end of a stand-in FIFO (see RecordStart.h). It is held open for
// reading and writing from the start, so that the stand-ins never wait for it
// and read only fails to see end-of-file while it lives.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

class StandInFifo {
 public:
  explicit StandInFifo(std::filesystem::path path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) == 0) fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
  }
  ~StandInFifo() {
    close();
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  StandInFifo(const StandInFifo&) = delete;
  StandInFifo& operator=(const StandInFifo&) = delete;

  bool ok() const { return fd_ >= 0; }
  std::string path() const { return path_.string(); }
  // Blocks until `count` stand-ins have said that their starts are recorded.
  bool awaitLines(int count) {
    for (char c; count > 0;) {
      const ssize_t n = ::read(fd_, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n != 1) return false;
      if (c == '\n') --count;
    }
    return true;
  }
  // The stand-ins held by this FIFO end.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};
