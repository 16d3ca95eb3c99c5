#pragma once
// The library's one reading of the time: the system clock in 100-ns ticks
// since 1970-01-01 UTC. Tests replace it for a scope, so the rate limit, the
// session time and the hit stamps are tried without sleeping.
#include <cstdint>
#include <functional>

namespace usagebeacon {

int64_t clockTicks();

class ScopedClock {
 public:
  explicit ScopedClock(std::function<int64_t()> ticks);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  std::function<int64_t()> previous_;
};

}  // namespace usagebeacon
