// The timer's pace and a completion's wait go through the clients' wait
// clock: a test moves time on and never waits on the real clock.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/tests/support/JumpingWaitClock.h"
#include "usagebeacon/base/Tasks.h"

using namespace usagebeacon;

namespace {

TEST(Tasks, TheTimerTicksAPeriodApartAndAWaitEndsAtItsTimeOnTheInstalledClock) {
  platform::client::JumpingWaitClock clock(7000);
  const platform::client::ScopedWaitClock scoped(clock);
  const int64_t start = clock.now();

  std::mutex mutex;
  std::condition_variable ticked;
  std::vector<int64_t> times;
  PeriodicTimer timer;
  ASSERT_NE(timer.start(60000, [&] {
    std::lock_guard lock(mutex);
    if (times.size() < 3) times.push_back(clock.now());
    ticked.notify_all();
  }), 0u);
  {
    std::unique_lock lock(mutex);
    ticked.wait(lock, [&] { return times.size() == 3; });
  }
  timer.kill();
  EXPECT_EQ(times, (std::vector<int64_t>{start + 60000, start + 120000, start + 180000}));

  Completion never;
  const int64_t before = clock.now();
  EXPECT_FALSE(never.waitFor(5000));
  EXPECT_EQ(clock.now(), before + 5000);
}

}  // namespace
