// The clients' pause between attempts runs on the installed wait clock: a
// test moves time on, the real clock is never waited on.
#include <gtest/gtest.h>

#include <vector>

#include "platform/client/RetryPause.h"
#include "platform/client/WaitClock.h"

namespace {

using platform::client::ScopedWaitClock;
using platform::client::WaitClock;

// Each wait jumps to its deadline; the deadlines asked for are kept.
class JumpingClock : public WaitClock {
 public:
  int64_t now() const override { return now_; }
  void waitUntil(std::condition_variable&, std::unique_lock<std::mutex>&, int64_t deadline) override {
    deadlines.push_back(deadline);
    now_ = deadline;
  }
  std::vector<int64_t> deadlines;

 private:
  int64_t now_ = 500;
};

TEST(WaitOrCancel, WaitsItsTimeOnTheInstalledClockAndEndsAtACancel) {
  struct Case {
    int32_t ms;
    int cancelAfterLooks;  // -1: never
    int64_t end;
    size_t waits;
  };
  const std::vector<Case> cases = {
      {25, -1, 525, 3},   // steps of 10, the last one short
      {0, -1, 500, 0},    // nothing to wait
      {-5, -1, 500, 0},   // a negative pause is none
      {1000, 3, 530, 3},  // the cancel is looked at before each step
  };
  for (const Case& c : cases) {
    JumpingClock clock;
    const ScopedWaitClock scoped(clock);
    int looks = 0;
    platform::client::WaitOrCancel(c.ms, [&] { return c.cancelAfterLooks >= 0 && looks++ >= c.cancelAfterLooks; });
    EXPECT_EQ(clock.now(), c.end) << c.ms;
    EXPECT_EQ(clock.deadlines.size(), c.waits) << c.ms;
  }
  EXPECT_EQ(platform::client::setWaitClock(nullptr), nullptr);  // the scopes gave the steady clock back
}

}  // namespace
