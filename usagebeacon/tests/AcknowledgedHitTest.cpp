// A hit the tracker answered for is on disk at that moment: one beyond the
// per-id bound is refused, and a sender killed at any moment leaves every hit
// it was told was taken in the queue folder, whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "usagebeacon/api/ServiceManager.h"
#include "usagebeacon/base/UsageBeacon.h"
#include "usagebeacon/base/Wide.h"
#include "usagebeacon/config/ServiceConfig.h"
#include "usagebeacon/send/HitRequestService.h"

namespace fs = std::filesystem;
using namespace usagebeacon;

namespace {

constexpr const char16_t* kId = u"G-ACK";

// The library's three parts over a root of their own, opted in, with no timer.
struct Sender {
  ServiceConfig config;
  HitRequestService service{config};
  ServiceManager manager{config, service};
  GoogleAnalytics::ITracker* tracker = nullptr;
  explicit Sender(const fs::path& root) {
    config.setRootFolder(root.string());
    manager.initialize(nullptr, u"AckTest", nullptr, u"1", nullptr);
    tracker = manager.newTracker(u"k", kId, nullptr, false);
    manager.setDispatchInterval(0);
    manager.setOptOut(false);
  }
  // A page view titled P<n>.
  bool send(int n) {
    const std::u16string title = u"P" + wideNumber(n);
    GoogleAnalytics::HitBuilders::ScreenViewBuilder view(title.c_str(), nullptr);
    return tracker->send(view.build(), nullptr);
  }
  std::string folder() { return config.getMeasurementFolder(kId); }
};

struct Root {
  fs::path path = fs::temp_directory_path() / ("beacon-ack-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  Root() { fs::create_directories(path); }
  ~Root() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

size_t filesIn(const std::string& folder) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(folder)) n += e.is_regular_file();
  return n;
}

// The titles of the saved hits; a file that is not a whole hit fails the test.
std::set<std::string> savedTitles(const std::string& folder) {
  std::set<std::string> titles;
  for (const auto& e : fs::directory_iterator(folder)) {
    // The temporary of a write that was cut short is no hit (the next write sweeps it).
    if (e.path().filename().string().find('.') != std::string::npos) continue;
    std::ifstream in(e.path(), std::ios::binary);
    const auto body = nlohmann::json::parse(in, nullptr, false);
    EXPECT_TRUE(body.is_object()) << e.path();
    if (body.is_object()) titles.insert(body["events"][0]["params"]["page_title"].get<std::string>());
  }
  return titles;
}

}  // namespace

TEST(AcknowledgedHit, IsOnDiskWhenTheTrackerAnswersAndOneBeyondTheBoundIsRefused) {
  Root root;
  Sender s(root.path);
  ASSERT_NE(s.tracker, nullptr);
  for (int i = 0; i < HitRequestService::kMaxQueuedPerId; ++i) {
    ASSERT_TRUE(s.send(i));
    ASSERT_EQ(filesIn(s.folder()), static_cast<size_t>(i + 1)) << "hit " << i;
  }
  EXPECT_FALSE(s.send(HitRequestService::kMaxQueuedPerId));
  EXPECT_EQ(s.manager.getCount(kId), HitRequestService::kMaxQueuedPerId);
  EXPECT_EQ(filesIn(s.folder()), static_cast<size_t>(HitRequestService::kMaxQueuedPerId));
}

TEST(AcknowledgedHit, AKilledSenderLosesNoneItWasToldWasTaken) {
  Root root;
  // How long a run of page views up to the bound takes here: the kills are
  // spread over it.
  const auto started = std::chrono::steady_clock::now();
  {
    Sender probe(root.path / "probe");
    for (int i = 0; i < HitRequestService::kMaxQueuedPerId; ++i) ASSERT_TRUE(probe.send(i));
  }
  const auto span =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count() + 1;

  std::mt19937 random(23);
  constexpr int kKills = 100;
  for (int round = 0; round < kKills; ++round) {
    const fs::path where = root.path / std::to_string(round);
    int told[2];
    ASSERT_EQ(::pipe(told), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(told[0]);
      Sender s(where);
      if (::write(told[1], "r", 1) != 1) ::_exit(1);
      for (int i = 0;; ++i) {
        // Each answer goes out as one byte, the hit's number, once it is had.
        if (s.send(i) && ::write(told[1], std::string(1, static_cast<char>(i)).data(), 1) != 1) ::_exit(1);
        if (i >= HitRequestService::kMaxQueuedPerId) ::pause();
      }
    }
    ::close(told[1]);
    char byte = 0;
    ASSERT_EQ(::read(told[0], &byte, 1), 1) << "round " << round;
    ::usleep(static_cast<useconds_t>(random() % static_cast<uint64_t>(span)));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    std::set<std::string> acknowledged;
    while (::read(told[0], &byte, 1) == 1) acknowledged.insert("P" + std::to_string(static_cast<int>(byte)));
    ::close(told[0]);

    ServiceConfig config;
    config.setRootFolder(where.string());
    const std::set<std::string> saved = savedTitles(config.getMeasurementFolder(kId));
    for (const auto& title : acknowledged) EXPECT_EQ(saved.count(title), 1u) << "round " << round << ": " << title;
  }
}
