// The clients' pause between attempts runs on the installed wait clock: a
// test moves time on, the real clock is never waited on.
#include <gtest/gtest.h>

#include <vector>

#include "platform/client/RetryPause.h"
#include "platform/tests/support/JumpingWaitClock.h"

namespace {

using platform::client::ScopedWaitClock;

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
    platform::client::JumpingWaitClock clock(500);
    const ScopedWaitClock scoped(clock);
    int looks = 0;
    platform::client::WaitOrCancel(c.ms, [&] { return c.cancelAfterLooks >= 0 && looks++ >= c.cancelAfterLooks; });
    EXPECT_EQ(clock.now(), c.end) << c.ms;
    EXPECT_EQ(static_cast<size_t>(clock.waits()), c.waits) << c.ms;
  }
  EXPECT_EQ(platform::client::setWaitClock(nullptr), nullptr);  // the scopes gave the steady clock back
}

}  // namespace
