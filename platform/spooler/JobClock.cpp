/*
 * Keeps one process-wide clock pointer, which jobClock() reads and each ScopedJobClock swaps for
 * its own and later restores. Nested scopes must therefore end in reverse order, and an installed
 * clock must outlive its scope.
 */
#include "platform/spooler/JobClock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform::spooler {
namespace {

class RealClock : public JobClock {
 public:
  void sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  // Steady time, so setting the system clock cannot stretch or cut a wait.
  uint64_t now() const override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
};

RealClock realClock;
std::atomic<JobClock*> current{&realClock};

}  // namespace

JobClock& jobClock() { return *current.load(); }

ScopedJobClock::ScopedJobClock(JobClock& clock) : previous_(current.exchange(&clock)) {}
ScopedJobClock::~ScopedJobClock() { current.store(previous_); }

}  // namespace platform::spooler
