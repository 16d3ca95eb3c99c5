#pragma once
// What ties a stand-in to the test that runs it, instead of time: two FIFOs
// the test holds open. ORVANE_STANDIN_SIGNAL gets a line when the stand-in
// has done what the test waits for; ORVANE_STANDIN_HOLD keeps it going until
// nobody holds that FIFO open for writing any more.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

// Opened without waiting: when the test no longer listens, nobody is told.
inline void tellTheTest() {
  const char* signal = std::getenv("ORVANE_STANDIN_SIGNAL");
  if (!signal) return;
  const int out = ::open(signal, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (out < 0) return;
  [[maybe_unused]] const ssize_t told = ::write(out, "done\n", 5);
  ::close(out);
}

// Opened without waiting, then read until end-of-file, which comes at once
// when no writer is left, so a test that has gone never leaves anything
// behind. A `limitMs` of 0 or more ends the wait after that long in any case.
inline void waitWhileTheTestHolds(long limitMs = -1) {
  const char* hold = std::getenv("ORVANE_STANDIN_HOLD");
  if (!hold) return;
  const int in = ::open(hold, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  char buffer[64];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
    if (n > 0 || errno == EINTR) continue;
    int waitMs = -1;
    if (limitMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      waitMs = static_cast<int>(left.count());
    }
    pollfd readable{in, POLLIN, 0};
    if (::poll(&readable, 1, waitMs) == 0) break;
  }
  ::close(in);
}
