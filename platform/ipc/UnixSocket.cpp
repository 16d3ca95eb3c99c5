/*
 * Moves whole buffers and files over Unix-domain stream sockets, and accepts connections in a wait
 * that another thread can break off. Transfers loop until everything has moved; with a deadline,
 * each attempt first waits in waitReady and then runs without blocking. The listener polls its
 * socket together with a pipe. The byte interrupt writes there is never read, so accept keeps
 * giving unconnected streams until listen makes a new pipe.
 */
#include "platform/ipc/UnixSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::ipc {

namespace {

// The path must leave room for a terminating zero, which the memset supplies. An empty path is
// refused, as a leading zero byte would not name a file.
bool fillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// Milliseconds left before `deadline` for poll: -1 for none, 0 once passed.
int pollTimeout(UnixStream::Clock::time_point deadline) {
  if (deadline == UnixStream::Clock::time_point::max()) return -1;
  // Rounded up, so that 0.4 ms left waits 1 ms instead of counting as passed. The cap below keeps
  // the value within an int.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - UnixStream::Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

}  // namespace

UnixStream& UnixStream::operator=(UnixStream&& other) noexcept {
  if (this != &other) {
    close();
    deadline_ = other.deadline_;
    fd_ = other.release();
  }
  return *this;
}

UnixStream UnixStream::connect(const std::string& path, Clock::time_point deadline) {
  sockaddr_un address;
  if (!fillAddress(path, address)) return UnixStream();
  // Non-blocking, so that a listener whose queue is full answers at once.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return UnixStream();
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
    if (errno == EINTR) continue;
    // A full queue: try again a little later, until the deadline.
    if (errno == EAGAIN && deadline != Clock::time_point::max() && Clock::now() < deadline) {
      ::poll(nullptr, 0, std::min(10, pollTimeout(deadline)));
      continue;
    }
    ::close(fd);
    return UnixStream();
  }
  // Back to blocking: without a deadline waitReady does not wait, and a non-blocking socket would
  // make the send and receive loops spin on EAGAIN.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // `deadline` covered the connecting only; the new stream starts without one.
  return UnixStream(fd);
}

bool UnixStream::waitReady(short events) const {
  if (deadline_ == Clock::time_point::max()) return true;
  pollfd p{fd_, events, 0};
  for (;;) {
    const int r = ::poll(&p, 1, pollTimeout(deadline_));
    // The timeout is worked out anew from the fixed deadline, so signals do not lengthen the wait.
    if (r < 0 && errno == EINTR) continue;
    // Errors and hang-ups count as ready too; the send or receive that follows reports them.
    return r > 0;
  }
}

// On false, part of the data may already have gone out and the caller is not told how much, so the
// message cannot be resumed.
bool UnixStream::sendAll(const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  // With a deadline, each send takes what fits and the rest waits for room.
  const int flags = MSG_NOSIGNAL | (deadline_ == Clock::time_point::max() ? 0 : MSG_DONTWAIT);
  while (size > 0) {
    if (!waitReady(POLLOUT)) return false;
    const ssize_t n = ::send(fd_, p, size, flags);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool UnixStream::sendFile(int fd, size_t size) {
  // sendfile takes no MSG_DONTWAIT: with a deadline the socket does not
  // block while it runs, so that each wait goes through waitReady.
  const bool bounded = deadline_ != Clock::time_point::max();
  // Kept to put the socket back in its former mode at the end.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (bounded && (flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) != 0)) return false;
  // Nor MSG_NOSIGNAL: a peer gone away raises SIGPIPE, held back on this
  // thread while the file is sent and taken away after.
  sigset_t pipe, before, pending;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  // A SIGPIPE already pending is not from this transfer and must stay pending.
  sigpending(&pending);
  const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe, &before);
  bool ok = true;
  while (ok && size > 0) {
    if (!waitReady(POLLOUT)) {
      ok = false;
      break;
    }
    // The null offset makes sendfile read from the file's own position and advance it. A result of
    // 0 means the file ended before `size` bytes.
    const ssize_t n = ::sendfile(fd_, fd, nullptr, size);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) ok = false;
    else size -= static_cast<size_t>(n);
  }
  if (bounded) ::fcntl(fd_, F_SETFL, flags);
  if (!pendingBefore && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
    // A zero timeout takes the pending signal without waiting. This has to come before the old
    // mask returns, or the signal would be delivered then.
    const timespec now{0, 0};
    while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return ok;
}

bool UnixStream::receiveAll(void* data, size_t size) {
  auto* p = static_cast<char*>(data);
  const int flags = deadline_ == Clock::time_point::max() ? 0 : MSG_DONTWAIT;
  while (size > 0) {
    if (!waitReady(POLLIN)) return false;
    const ssize_t n = ::recv(fd_, p, size, flags);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // 0 is the peer's close, a failure even after some bytes: of 8 wanted, 5 arrive, 3 remain, and
    // the close gives false.
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void UnixStream::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool UnixListener::listen(const std::string& path, std::string& error) {
  close();
  sockaddr_un address;
  if (!fillAddress(path, address)) {
    error = "socket path too long or empty: " + path;
    return false;
  }
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    close();
    return false;
  }
  ::unlink(path.c_str());
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0) {
    // The text is built before close, whose calls may overwrite errno.
    error = "cannot listen at " + path + ": " + std::strerror(errno);
    close();
    return false;
  }
  // Set only on success, as close removes the socket file that path_ names.
  path_ = path;
  return true;
}

UnixStream UnixListener::accept() {
  if (fd_ < 0) return UnixStream();
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  for (;;) {
    const int r = ::poll(fds, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    // Checked before the socket, so an interrupt wins over a connection that is waiting as well.
    if (r < 0 || (fds[1].revents & POLLIN) != 0) return UnixStream();
    if ((fds[0].revents & POLLIN) != 0) {
      const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) return UnixStream(fd);
      // A peer that gave up before being accepted is no reason to stop; the loop waits for the
      // next.
      if (errno != EINTR && errno != ECONNABORTED) return UnixStream();
    }
  }
}

// The pipe does not block. Should it be full, the write fails, but the pipe is readable already
// and accept still wakes.
void UnixListener::interrupt() {
  if (wake_[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], &byte, 1);
  }
}

void UnixListener::close() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty()) ::unlink(path_.c_str());
  for (int& fd : wake_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  fd_ = -1;
  path_.clear();
}

}  // namespace platform::ipc
