/*
 * Lets callers wait on a replaceable clock and lets another thread end those waits. The real clock
 * blocks on a condition variable and the virtual one only adds to a counter, but both obey the
 * same cancel flag. That flag is guarded by the mutex and stays set until resumeWaits, while the
 * clock pointer is atomic.
 */
#include "printkit/printer/capability/WaitClock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "printkit/state/SdkState.h"

namespace orvane::sdk::rendering::printer {

namespace {

// The real clock's waits end early once the waits are cancelled.
class RealClock : public CWaitClock {
 public:
  bool sleep(uint32_t ms) override;
  uint64_t now() const override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
};

// The clock in use and the cancel flag, a part of the SDK's state.
struct Waits {
  std::mutex mutex;
  std::condition_variable cancelled;
  bool cancelRequested = false;
  RealClock real;
  std::atomic<CWaitClock*> current{&real};
};

Waits& waits() { return state::SdkState::process().part<Waits>(); }

bool RealClock::sleep(uint32_t ms) {
  Waits& w = waits();
  std::unique_lock lock(w.mutex);
  // The flag is tested before blocking, so an earlier cancel returns false at once.
  return !w.cancelled.wait_for(lock, std::chrono::milliseconds(ms), [&w] { return w.cancelRequested; });
}

}  // namespace

CWaitClock& waitClock() { return *waits().current.load(); }

CWaitClock* setWaitClock(CWaitClock* clock) {
  Waits& w = waits();
  CWaitClock* previous = w.current.exchange(clock != nullptr ? clock : &w.real);
  // The real clock is reported as null, which setWaitClock accepts to restore it.
  return previous == &w.real ? nullptr : previous;
}

void cancelWaits() {
  Waits& w = waits();
  {
    // Setting the flag under the lock keeps a waiter from missing the notification between its
    // test and its sleep.
    std::lock_guard lock(w.mutex);
    w.cancelRequested = true;
  }
  w.cancelled.notify_all();
}

void resumeWaits() {
  Waits& w = waits();
  std::lock_guard lock(w.mutex);
  w.cancelRequested = false;
}

bool waitsCancelled() {
  Waits& w = waits();
  std::lock_guard lock(w.mutex);
  return w.cancelRequested;
}

bool CVirtualClock::sleep(uint32_t ms) {
  if (waitsCancelled()) return false;
  const uint64_t now = elapsed_ += ms;
  // With a limit of 100, two waits of 60 answer true, then false at 120.
  if (cancelAfter_ > 0 && now >= cancelAfter_) cancelWaits();
  return !waitsCancelled();
}

}  // namespace orvane::sdk::rendering::printer
