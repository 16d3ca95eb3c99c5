#pragma once
// The waits of the spooler while it follows a job to its end go through this
// clock, so that a test runs a job past its bound in virtual time.
#include <cstdint>

namespace platform::spooler {

class JobClock {
 public:
  virtual ~JobClock() = default;
  virtual void sleep(uint32_t ms) = 0;
  // Milliseconds from a fixed start of this clock.
  virtual uint64_t now() const = 0;
};

// The clock in use: the real one unless a test installed another.
JobClock& jobClock();

// Installs a clock for the life of a scope (not owned).
class ScopedJobClock {
 public:
  explicit ScopedJobClock(JobClock& clock);
  ~ScopedJobClock();
  ScopedJobClock(const ScopedJobClock&) = delete;
  ScopedJobClock& operator=(const ScopedJobClock&) = delete;

 private:
  JobClock* previous_;
};

}  // namespace platform::spooler
