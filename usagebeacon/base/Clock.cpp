/*
 * Reads the system clock unless a scope has put a replacement in, with one mutex guarding the
 * replacement.
 */
#include "usagebeacon/base/Clock.h"

#include <chrono>
#include <mutex>

namespace usagebeacon {
namespace {

struct ClockSeam {
  std::mutex mutex;
  std::function<int64_t()> ticks;
};
ClockSeam& seam() {
  static ClockSeam s;
  return s;
}

}  // namespace

int64_t clockTicks() {
  {
    std::lock_guard lock(seam().mutex);
    // Runs with the mutex held, so the replacement must not call clockTicks itself.
    if (seam().ticks) return seam().ticks();
  }
  using namespace std::chrono;
  return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
}

ScopedClock::ScopedClock(std::function<int64_t()> ticks) {
  std::lock_guard lock(seam().mutex);
  // Keeping the former replacement lets scopes nest, provided they end in reverse order.
  previous_ = std::move(seam().ticks);
  seam().ticks = std::move(ticks);
}

ScopedClock::~ScopedClock() {
  std::lock_guard lock(seam().mutex);
  seam().ticks = std::move(previous_);
}

}  // namespace usagebeacon
