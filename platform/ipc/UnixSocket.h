#pragma once
// Unix-domain stream sockets: a listener bound to a path and the streams it
// accepts or that connect to it. Sends and receives move whole buffers; a
// peer that goes away reads as the end of the stream, never as a signal.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::ipc {

class UnixStream {
 public:
  UnixStream() = default;
  explicit UnixStream(int fd) : fd_(fd) {}
  UnixStream(UnixStream&& other) noexcept : fd_(other.release()) {}
  UnixStream& operator=(UnixStream&& other) noexcept;
  UnixStream(const UnixStream&) = delete;
  UnixStream& operator=(const UnixStream&) = delete;
  ~UnixStream() { close(); }

  // Connects to the listener at `path`; an unconnected stream when there is none.
  static UnixStream connect(const std::string& path);
  bool isOpen() const { return fd_ >= 0; }
  // All `size` bytes, or false.
  bool sendAll(const void* data, size_t size);
  // Exactly `size` bytes, or false (the peer closed or failed).
  bool receiveAll(void* data, size_t size);
  void close();

 private:
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  int fd_ = -1;
};

class UnixListener {
 public:
  UnixListener() = default;
  UnixListener(const UnixListener&) = delete;
  UnixListener& operator=(const UnixListener&) = delete;
  ~UnixListener() { close(); }

  // Binds and listens at `path`, replacing a stale socket file there; false
  // (with `error`) when the path is too long or cannot be bound.
  bool listen(const std::string& path, std::string& error);
  // The next connection; an unconnected stream once `interrupt` was called.
  UnixStream accept();
  // Makes a waiting and every later accept return at once; safe from any thread.
  void interrupt();
  void close();
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  int wake_[2] = {-1, -1};
  std::string path_;
};

}  // namespace platform::ipc
