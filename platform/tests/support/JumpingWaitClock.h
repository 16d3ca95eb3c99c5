#pragma once
// A wait clock for tests: time moves only when a wait or the test moves it,
// and each wait jumps straight to its deadline.
#include <atomic>
#include <cstdint>

#include "platform/client/WaitClock.h"

namespace platform::client {

class JumpingWaitClock : public WaitClock {
 public:
  explicit JumpingWaitClock(int64_t start) : now_(start) {}
  int64_t now() const override { return now_.load(); }
  void waitUntil(std::condition_variable&, std::unique_lock<std::mutex>&, int64_t deadline) override {
    ++waits_;
    int64_t seen = now_.load();
    while (seen < deadline && !now_.compare_exchange_weak(seen, deadline)) {
    }
  }
  void advance(int64_t ms) { now_ += ms; }
  int waits() const { return waits_.load(); }

 private:
  std::atomic<int64_t> now_;
  std::atomic<int> waits_{0};
};

}  // namespace platform::client
