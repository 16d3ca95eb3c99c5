#pragma once
// What ties a stand-in to the test that runs it, instead of time: two FIFOs
// the test holds open. ORVANE_STANDIN_SIGNAL gets a line when the stand-in
// has done what the test waits for; ORVANE_STANDIN_HOLD keeps it going until
// nobody holds that FIFO open for writing any more.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

// Opened without waiting, then read blocking: end-of-file comes at once when
// no writer is left, so a test that has gone never leaves anything behind.
inline void waitWhileTheTestHolds() {
  const char* hold = std::getenv("ORVANE_STANDIN_HOLD");
  if (!hold) return;
  const int in = ::open(hold, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return;
  if (::fcntl(in, F_SETFL, 0) == 0) {
    char buffer[64];
    for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) != 0;)
      if (n < 0 && errno != EINTR) break;
  }
  ::close(in);
}
