#pragma once
// Virtual time for the tests of the connectors: installed with
// ScopedWaitClock, it stands in for the steady clock of every connector wait.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "workshelf/connect/ConnectorCall.h"

namespace orvane::workshelf::connect {

// Time that passes only when a test moves it on. A waiter wakes when its own
// condition is notified or when `advance` reaches its deadline.
class VirtualWaitClock : public WaitClock {
 public:
  int64_t now() const override;
  void waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t deadline) override;
  void advance(int64_t ms);
  // Blocks until a waiter waits for a deadline later than `time` and answers
  // that deadline, or until `ended` holds (answers `time`); wakeObservers
  // makes it look at `ended` again.
  int64_t awaitDeadlineAfter(int64_t time, const std::function<bool()>& ended);
  void wakeObservers();
  // Waits of at most `ms` (a retry pause, not a bound under test) then pass at
  // once: time moves on to their deadline without the test's hand.
  void letPausesPass(int64_t ms);

 private:
  struct Waiter {
    std::condition_variable* cv;
    std::mutex* mutex;
    int64_t deadline;
  };
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int64_t now_ = 0;
  int64_t passingPause_ = 0;
  std::vector<Waiter> waiters_;
};

}  // namespace orvane::workshelf::connect
