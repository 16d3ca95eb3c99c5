#pragma once
// The waits of the printer command channel go through this clock, so that a
// test runs the whole retry schedule in virtual time, and so that a
// terminating SDK ends a long schedule at its next wait instead of hours later.
#include <atomic>
#include <cstdint>

namespace orvane::sdk::rendering::printer {

class CWaitClock {
 public:
  virtual ~CWaitClock() = default;
  // Waits `ms` milliseconds; false when the waits were cancelled (before or during).
  virtual bool sleep(uint32_t ms) = 0;
  // Milliseconds from a fixed start of this clock: what deadlines are set on.
  virtual uint64_t now() const = 0;
};

// The clock in use: the real one unless a test or tool installed another.
CWaitClock& waitClock();
// Installs `clock` (not owned; null restores the real one); answers the previous.
CWaitClock* setWaitClock(CWaitClock* clock);

// Ends every wait now and every later one until resumeWaits (the SDK's
// termination); a cancelled wait answers false at once.
void cancelWaits();
void resumeWaits();
bool waitsCancelled();

// Virtual time: a wait adds to `elapsed` and returns at once. A test that
// stands in for a peer's time-outs passes them through sleep as well.
class CVirtualClock : public CWaitClock {
 public:
  bool sleep(uint32_t ms) override;
  uint64_t now() const override { return elapsed_.load(); }
  uint64_t elapsed() const { return elapsed_.load(); }
  // Cancels the waits once this much virtual time has passed (0: never).
  void cancelAfter(uint64_t ms) { cancelAfter_ = ms; }

 private:
  std::atomic<uint64_t> elapsed_{0};
  uint64_t cancelAfter_ = 0;
};

// Installs a clock for the life of a scope.
class ScopedWaitClock {
 public:
  explicit ScopedWaitClock(CWaitClock& clock) : previous_(setWaitClock(&clock)) {}
  ~ScopedWaitClock() { setWaitClock(previous_); }
  ScopedWaitClock(const ScopedWaitClock&) = delete;
  ScopedWaitClock& operator=(const ScopedWaitClock&) = delete;

 private:
  CWaitClock* previous_;
};

}  // namespace orvane::sdk::rendering::printer
