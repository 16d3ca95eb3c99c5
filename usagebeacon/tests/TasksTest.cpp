// The timer's pace and a completion's wait go through the clients' wait
// clock: a test moves time on and never waits on the real clock.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/client/WaitClock.h"
#include "usagebeacon/base/Tasks.h"

using namespace usagebeacon;

namespace {

// Each wait jumps straight to its deadline.
class JumpingClock : public platform::client::WaitClock {
 public:
  int64_t now() const override { return now_.load(); }
  void waitUntil(std::condition_variable&, std::unique_lock<std::mutex>&, int64_t deadline) override {
    int64_t seen = now_.load();
    while (seen < deadline && !now_.compare_exchange_weak(seen, deadline)) {
    }
  }

 private:
  std::atomic<int64_t> now_{7000};
};

TEST(Tasks, TheTimerTicksAPeriodApartAndAWaitEndsAtItsTimeOnTheInstalledClock) {
  JumpingClock clock;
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
