// The send queue's rules that need no service: opt-out, the per-id cap,
// refusals that still complete, and the timer's period.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/net/Network.h"
#include "usagebeacon/base/Log.h"
#include "usagebeacon/base/Wide.h"
#include "usagebeacon/config/ServiceConfig.h"
#include "usagebeacon/send/HitRequestService.h"

namespace fs = std::filesystem;
using namespace usagebeacon;

namespace {

// An upper bound only: a wait returns as soon as its completion is done.
constexpr int kWaitMs = 20000;

struct Fixture {
  fs::path root = fs::temp_directory_path() / ("beacon-queue-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  ServiceConfig config;
  // The log goes into the test's own folder because the tests read it to learn which rule stopped
  // a dispatch.
  Fixture() {
    fs::create_directories(root);
    config.setRootFolder(root.string());
    logstate::setPath((root / "q.log").string());
    logstate::setLevel(kInfo);
  }
  ~Fixture() {
    // The log is let go before its folder is deleted.
    logstate::reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // The body is already written, so the hit skips makeJsonPayload and its limits.
  std::unique_ptr<HitPayload> hit() {
    auto p = std::make_unique<HitPayload>(u"G-Q");
    p->measurementId = u"G-Q";
    p->_jsonPayload = u"{}";
    return p;
  }
  size_t saved() {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(config.getMeasurementFolder(u"G-Q"))) n += e.is_regular_file();
    return n;
  }
  std::string log() {
    std::ifstream in(root / "q.log");
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
};

}  // namespace

TEST(SendQueue, OptedOutHitsAreDroppedAndTheCapHoldsFifty) {
  Fixture f;
  HitRequestService s(f.config);
  // With no timer nothing is posted unless the test calls dispatch.
  s.dispatchInterval = 0;
  // A new service starts opted out. The dropped hit is still answered with true, so true alone
  // does not mean that it was saved.
  ASSERT_TRUE(s.sendPayload(f.hit()));
  EXPECT_EQ(s.getCount(u"G-Q"), 0);
  EXPECT_EQ(f.saved(), 0u);
  EXPECT_NE(f.log().find("no send Payload reason optOut = true"), std::string::npos);

  s.optOut = false;
  for (int i = 0; i < HitRequestService::kMaxQueuedPerId; ++i) ASSERT_TRUE(s.sendPayload(f.hit()));
  // The refused hit leaves both the count and the files as they were.
  EXPECT_FALSE(s.sendPayload(f.hit()));
  EXPECT_EQ(s.getCount(u"G-Q"), HitRequestService::kMaxQueuedPerId);
  EXPECT_EQ(f.saved(), static_cast<size_t>(HitRequestService::kMaxQueuedPerId));
  // The files are there and no task is waiting: saving is finished when sendPayload returns.
  EXPECT_FALSE(s.hasPendingTasks());

  // Without consent a dispatch is refused and still completes.
  ASSERT_TRUE(s.dispatch()->waitFor(kWaitMs));
  // The log tells the two refusals apart, since both complete in the same way: first the missing
  // consent, then, once it is given, the network.
  EXPECT_NE(f.log().find("HitRequestService::dispatch don't agree"), std::string::npos);
  s.licenseAgreement = true;
  {
    platform::net::ScopedNetworkState offline(false);
    ASSERT_TRUE(s.dispatch()->waitFor(kWaitMs));
  }
  EXPECT_NE(f.log().find("HitRequestService::dispatch network no alive"), std::string::npos);

  // Opting out empties the queue and deletes its files.
  ASSERT_TRUE(s.setOptOut(true)->waitFor(kWaitMs));
  EXPECT_EQ(s.getCount(u"G-Q"), 0);
  EXPECT_EQ(f.saved(), 0u);
}

TEST(SendQueue, TimerPeriodIsCappedAndZeroMeansNoTimer) {
  Fixture f;
  HitRequestService s(f.config);
  // The interval is in seconds: 100000 becomes 100000000 ms, which is cut to 1000000 ms.
  s.dispatchInterval = 100000;
  s.startTimer(true);
  s.dispatchInterval = 0;
  s.startTimer(true);
  const std::string text = f.log();
  EXPECT_NE(text.find("upper limit exceeded : 100000000msec, Limit Value : 1000000"), std::string::npos);
  EXPECT_NE(text.find("interval value : 1000000msec"), std::string::npos);
  EXPECT_NE(text.find("Timer do not create from invalid value : 0"), std::string::npos);
}

TEST(SendQueue, ATornOrForeignFileIsNeverQueued) {
  Fixture f;
  const std::string folder = f.config.getMeasurementFolder(u"G-Q");
  // Of the three files only 123, a plain number with a whole body, is taken up.
  std::ofstream(folder + "123") << "{}";
  std::ofstream(folder + "123.4242-0123456789ab.tmp") << "{";
  std::ofstream(folder + "notes") << "x";
  HitRequestService s(f.config);
  s.optOut = false;
  s.dispatchInterval = 0;
  ASSERT_TRUE(s.sendPayload(f.hit()));
  // The saved 123 and the new hit make 2.
  EXPECT_EQ(s.getCount(u"G-Q"), 2);
}
