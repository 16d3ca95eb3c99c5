#pragma once
// The clock every wait and time limit of the network clients and connectors
// goes through: the steady clock, unless a test installs another for a scope,
// so a bound or a pace is tried without waiting on the real clock.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform::client {

class WaitClock {
 public:
  virtual ~WaitClock() = default;
  // Milliseconds from a fixed start of this clock.
  virtual int64_t now() const = 0;
  // With `lock` held: waits until `cv` is notified or this clock reaches
  // `deadline`; may return early, the caller looks again.
  virtual void waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t deadline) = 0;
  // Waits as above until `done()` holds or the deadline passes; answers `done()`.
  template <class Done>
  bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t deadline, Done done) {
    while (!done() && now() < deadline) waitUntil(cv, lock, deadline);
    return done();
  }
};
WaitClock& waitClock();
// Installs `clock` (not owned; null restores the steady one); answers the previous.
WaitClock* setWaitClock(WaitClock* clock);

class ScopedWaitClock {
 public:
  explicit ScopedWaitClock(WaitClock& clock) : previous_(setWaitClock(&clock)) {}
  ~ScopedWaitClock() { setWaitClock(previous_); }
  ScopedWaitClock(const ScopedWaitClock&) = delete;
  ScopedWaitClock& operator=(const ScopedWaitClock&) = delete;

 private:
  WaitClock* previous_;
};

}  // namespace platform::client
