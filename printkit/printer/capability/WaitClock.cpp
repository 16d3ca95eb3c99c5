#include "printkit/printer/capability/WaitClock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace orvane::sdk::rendering::printer {

namespace {

std::mutex cancelMutex;
std::condition_variable cancelled;
bool cancelRequested = false;

class RealClock : public CWaitClock {
 public:
  bool sleep(uint32_t ms) override {
    std::unique_lock lock(cancelMutex);
    return !cancelled.wait_for(lock, std::chrono::milliseconds(ms), [] { return cancelRequested; });
  }
  uint64_t now() const override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
};

RealClock realClock;
std::atomic<CWaitClock*> current{&realClock};

}  // namespace

CWaitClock& waitClock() { return *current.load(); }

CWaitClock* setWaitClock(CWaitClock* clock) {
  CWaitClock* previous = current.exchange(clock != nullptr ? clock : &realClock);
  return previous == &realClock ? nullptr : previous;
}

void cancelWaits() {
  {
    std::lock_guard lock(cancelMutex);
    cancelRequested = true;
  }
  cancelled.notify_all();
}

void resumeWaits() {
  std::lock_guard lock(cancelMutex);
  cancelRequested = false;
}

bool waitsCancelled() {
  std::lock_guard lock(cancelMutex);
  return cancelRequested;
}

bool CVirtualClock::sleep(uint32_t ms) {
  if (waitsCancelled()) return false;
  const uint64_t now = elapsed_ += ms;
  if (cancelAfter_ > 0 && now >= cancelAfter_) cancelWaits();
  return !waitsCancelled();
}

}  // namespace orvane::sdk::rendering::printer
