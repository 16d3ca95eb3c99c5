#pragma once
// Unix-domain stream sockets: a listener bound to a path and the streams it
// accepts or that connect to it. Sends and receives move whole buffers; a
// peer that goes away reads as the end of the stream, never as a signal.
// A stream can be given a deadline, so that a peer that stops reading or
// never answers cannot hold its caller.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::ipc {

class UnixStream {
 public:
  using Clock = std::chrono::steady_clock;

  UnixStream() = default;
  explicit UnixStream(int fd) : fd_(fd) {}
  UnixStream(UnixStream&& other) noexcept : deadline_(other.deadline_), fd_(other.release()) {}
  UnixStream& operator=(UnixStream&& other) noexcept;
  UnixStream(const UnixStream&) = delete;
  UnixStream& operator=(const UnixStream&) = delete;
  ~UnixStream() { close(); }

  // Connects to the listener at `path`; an unconnected stream when there is
  // none, or when it takes no connection before `deadline`.
  static UnixStream connect(const std::string& path, Clock::time_point deadline = Clock::time_point::max());
  bool isOpen() const { return fd_ >= 0; }
  // Every later send and receive fails once `deadline` has passed
  // (Clock::time_point::max(): never, as a new stream has it).
  void setDeadline(Clock::time_point deadline) { deadline_ = deadline; }
  void setTimeout(std::chrono::milliseconds timeout) { deadline_ = Clock::now() + timeout; }
  // All `size` bytes, or false (the peer failed, or the deadline passed).
  bool sendAll(const void* data, size_t size);
  // The next `size` bytes of the file `fd` from its position, moved in the
  // kernel; false as sendAll, or when the file ends first.
  bool sendFile(int fd, size_t size);
  // Exactly `size` bytes, or false (the peer closed or failed, or the deadline passed).
  bool receiveAll(void* data, size_t size);
  void close();

 private:
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // False once the deadline has passed before the socket is ready for `events`.
  bool waitReady(short events) const;

  Clock::time_point deadline_ = Clock::time_point::max();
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
