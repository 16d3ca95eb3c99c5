/*
 * Sleeps on the shared wait clock in slices of at most 10 ms, asking `cancel` before each; a 25 ms
 * pause takes slices of about 10, 10 and 5.
 */
#include "platform/client/RetryPause.h"

#include <algorithm>

#include "platform/client/WaitClock.h"

namespace platform::client {

void WaitOrCancel(int32_t milliseconds, const std::function<bool()>& cancel) {
  WaitClock& clock = waitClock();
  std::mutex mutex;
  std::condition_variable nobody;
  std::unique_lock<std::mutex> lock(mutex);
  // A negative pause counts as zero and returns without waiting.
  const int64_t until = clock.now() + std::max<int32_t>(0, milliseconds);
  // Short steps, so a cancel is seen soon.
  for (int64_t now = clock.now(); now < until && !(cancel && cancel()); now = clock.now())
    clock.waitUntil(nobody, lock, std::min<int64_t>(until, now + 10));
}

}  // namespace platform::client
