/*
 * Keeps the process-wide clock behind one atomic pointer, which starts at the steady clock and can
 * be swapped while other threads read it.
 */
#include "platform/client/WaitClock.h"

#include <atomic>
#include <chrono>

namespace platform::client {
namespace {

class SteadyClock : public WaitClock {
 public:
  int64_t now() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t deadline) override {
    // The deadline must come from this clock's now(), as both count from the steady clock's epoch.
    cv.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::milliseconds(deadline)));
  }
};

SteadyClock steadyClock;
std::atomic<WaitClock*> currentClock{&steadyClock};

}  // namespace

WaitClock& waitClock() { return *currentClock.load(); }

WaitClock* setWaitClock(WaitClock* clock) {
  WaitClock* previous = currentClock.exchange(clock != nullptr ? clock : &steadyClock);
  // The steady clock is answered as null, so passing the result back restores it.
  return previous == &steadyClock ? nullptr : previous;
}

}  // namespace platform::client
