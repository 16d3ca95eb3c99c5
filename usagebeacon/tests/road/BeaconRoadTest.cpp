// Hits through the exports and through the send queue to the stand-in
// measurement service over HTTPS, which is started once for the suite: what
// arrives, what is kept on disk while the service is down or refusing, how
// many posts run at once, opting out, and unloading with posts in flight.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/dynlib/Library.h"
#include "platform/http/Http.h"
#include "platform/net/Network.h"
#include "testbed/services/HeapWatch.h"
#include "testbed/services/ServiceProcess.h"
#include "testbed/services/TestAuthority.h"
#include "usagebeacon/base/UsageBeacon.h"
#include "usagebeacon/base/Clock.h"
#include "usagebeacon/base/IniFile.h"
#include "usagebeacon/base/Log.h"
#include "usagebeacon/base/Wide.h"
#include "usagebeacon/config/ServiceConfig.h"
#include "usagebeacon/send/HitRequest.h"
#include "usagebeacon/send/HitRequestService.h"

namespace fs = std::filesystem;
using namespace usagebeacon;
using testbed::services::ServiceProcess;
using testbed::services::TestAuthority;
namespace hb = GoogleAnalytics::HitBuilders;

namespace {

constexpr int kWaitMs = 20000;

// The members are static because one service process is started for all the tests and shared by
// them.
class BeaconRoad : public ::testing::Test {
 protected:
  static inline fs::path folder;
  static inline std::optional<TestAuthority> authority;
  static inline ServiceProcess* service = nullptr;
  static inline int port = 0;
  static inline platform::net::ScopedNetworkState* network = nullptr;

  static void SetUpTestSuite() {
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    // The process id in the name keeps two runs on one machine apart.
    folder = fs::temp_directory_path() / ("beacon-road-" + std::to_string(::getpid()));
    fs::create_directories(folder / "data" / "Orvane");
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    authority = TestAuthority::make(folder, "beacon");
    ASSERT_TRUE(authority);
    // The HTTP client has to trust the test's own authority, or the posts over HTTPS would fail on
    // the certificate.
    std::ofstream(folder / "data" / "Orvane" / "platform.json") << nlohmann::json{{"caFile", authority->caFile}}.dump();
    service = new ServiceProcess;
    // Port 0 lets the system choose a free port, and the program reports the one it got on its
    // ready line.
    ASSERT_TRUE(service->start(testbed::services::simservicesProgram(),
                               {"--port", "0", "--tls", authority->certFile, authority->keyFile}));
    port = std::stoi(service->readyLine());
    // The network is reported as up whatever the machine's real state is, so dispatches do not
    // depend on it.
    network = new platform::net::ScopedNetworkState(true);
  }
  static void TearDownTestSuite() {
    // Deleting null is harmless, so this also works when the set-up stopped half way. The service
    // goes before the folder that holds its certificate.
    delete network;
    delete service;
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  // Each test starts with a service that accepts and has no hits recorded, which lets the tests
  // compare absolute counts.
  void SetUp() override { mode("ok", true); }

  static std::string liveUrl() { return "https://127.0.0.1:" + std::to_string(port); }
  // A port nothing listens on: the service is down.
  static std::string deadUrl() { return "https://127.0.0.1:" + std::to_string(testbed::services::freeLoopbackPort()); }

  static nlohmann::json call(platform::http::Method method, const std::string& path) {
    platform::http::SessionOptions o;
    o.proxy = platform::http::ProxyMode::None;
    platform::http::Session session(o);
    auto request = platform::http::Request::open(session, method, liveUrl() + path);
    // A POST announces an empty body of length 0, while a GET has no body at all.
    if (!request || !request->send(method == platform::http::Method::Post ? std::optional<uint64_t>(0) : std::nullopt).ok())
      return nullptr;
    if (method == platform::http::Method::Post && !request->receive().ok()) return nullptr;
    std::string body;
    // The bound on the rounds keeps an endless answer from hanging the test.
    for (int i = 0; i < 10000; ++i) {
      auto r = request->read(body);
      if (!r.ok() || r.size == 0) break;
    }
    return nlohmann::json::parse(body, nullptr, false);
  }
  // Without clear the recorded hits stay, so a test can change the service's behaviour half way
  // and still count everything since it began.
  static void mode(const std::string& name, bool clear = false, int ms = 100) {
    call(platform::http::Method::Post,
         "/mp/mode?set=" + name + "&ms=" + std::to_string(ms) + (clear ? "&clear=1" : ""));
  }
  static nlohmann::json hits() { return call(platform::http::Method::Get, "/mp/hits"); }

  // A root of its own for one test, with the collection address it names.
  static std::string root(const std::string& name, const std::string& url) {
    // A root per test keeps saved hits and client ids from leaking into another test. The returned
    // path ends in a slash, ready for a file name.
    const fs::path r = folder / name;
    fs::create_directories(r);
    writeIniText((r / ServiceConfig::kSettingsFileName).string(), "Service", "CollectionUrl", url);
    return r.string() + "/";
  }

  // The body is set directly and holds characters beyond ASCII, so saving and reading back must
  // keep the encoding intact. n makes each hit recognisable.
  static std::unique_ptr<HitPayload> hit(const std::u16string& id, int n) {
    auto p = std::make_unique<HitPayload>(id);
    p->measurementId = id;
    p->apiSecret = u"s3cret";
    p->_jsonPayload = u"{\"client_id\":\"1.2\",\"events\":[{\"name\":\"n" + wideNumber(n) + u"\"}],\"text\":\"caf\u00e9 \u4e2d\"}";
    return p;
  }

  static std::string slurp(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  // Counts every entry, not just regular files, so a temporary left behind shows up too. A missing
  // folder counts as 0 instead of throwing.
  static size_t filesIn(const std::string& dir) {
    size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
  }
};

// A hit leaves only when the user has not opted out and has given consent. The zero interval
// leaves the moment of sending to the test.
void openGates(HitRequestService& s) {
  s.optOut = false;
  s.licenseAgreement = true;
  s.dispatchInterval = 0;
}

// A send queue with its gates open over a root of its own.
struct Queue {
  // The service is built on this config, so the config is declared first and destroyed last.
  ServiceConfig config;
  // Being optional, the service can be ended in the middle of a test while the config still
  // answers for the folders.
  std::optional<HitRequestService> service;
  explicit Queue(const std::string& root) {
    // The root is set before the service exists, so that it never works on another folder.
    config.setRootFolder(root);
    service.emplace(config);
    openGates(*service);
  }
  std::string folder(const std::u16string& id) { return config.getMeasurementFolder(id); }
};

TEST_F(BeaconRoad, PageViewAndEventThroughTheExportsArriveAsJson) {
  const std::string r = root("exports", liveUrl());
  auto* manager = GoogleAnalytics::IServiceManager::getInstance();
  GoogleAnalytics::ILogger::setLogLevel(GoogleAnalytics::LogLevel::Info);
  // The wide string needs a name here, since initialize receives only a pointer into it.
  const std::u16string cache = wide(r);
  manager->initialize(cache.c_str(), u"Planora", u"app.id", u"1.2.3", nullptr);
  // Nothing is collected until the host opts in.
  EXPECT_TRUE(manager->getOptOut());
  // An id of the UA- form is refused with null.
  EXPECT_EQ(manager->newTracker(u"sec&ret#1", u"UA-123-1", nullptr, false), nullptr);
  // The & and # are there on purpose: unescaped in an address they would split the query or cut it
  // short. The checks on measurement_id and api_secret below expect them back unchanged.
  auto* tracker = manager->newTracker(u"sec&ret#1", u"G-ROAD&1", u"user-77", false);
  ASSERT_NE(tracker, nullptr);
  // Asking again for the same id gives the same tracker, not a second one.
  EXPECT_EQ(manager->newTracker(u"sec&ret#1", u"G-ROAD&1", nullptr, false), tracker);
  manager->setDispatchInterval(0);
  manager->setOptOut(false);
  manager->setLicenseAgreement(true);

  hb::ScreenViewBuilder screen(u"Home \u4e2d\U0001F600", nullptr);
  const int64_t value = 3;
  hb::EventBuilder event(u"print", u"start\ttab", u"label", &value);
  EXPECT_TRUE(tracker->send(screen.build(), nullptr));
  EXPECT_TRUE(tracker->send(event.build(), nullptr));
  // Waits until both hits are counted, giving up after 100 short rounds.
  for (int i = 0; i < 100 && manager->getCount(u"G-ROAD&1") < 2; ++i) std::this_thread::yield(), ::usleep(1000);
  EXPECT_EQ(manager->getCount(u"G-ROAD&1"), 2);
  // The count is read straight afterwards, so this call has to return only once the posts have
  // ended; dispatch(1), used further down, returns with posts still in flight.
  manager->dispatch(0);
  EXPECT_EQ(manager->getCount(u"G-ROAD&1"), 0);

  const auto got = hits()["hits"];
  ASSERT_EQ(got.size(), 2u);
  // The two posts may arrive in either order, so the names are gathered in a set. A doubled event
  // would leave the set one short.
  std::set<std::string> names;
  for (const auto& h : got) {
    EXPECT_EQ(h["path"], "/mp/collect");
    EXPECT_EQ(h["measurement_id"], "G-ROAD&1");
    EXPECT_EQ(h["api_secret"], "sec&ret#1");
    EXPECT_EQ(h["contentType"], "application/json");
    const auto& body = h["body"];
    EXPECT_EQ(body["client_id"].get<std::string>().size(), 21u);
    EXPECT_EQ(body["user_id"], "user-77");
    EXPECT_EQ(body["non_personalized_ads"], true);
    // The time travels as a string, not as a JSON number.
    EXPECT_TRUE(body["timestamp_micros"].is_string());
    EXPECT_EQ(body["user_properties"]["app_name"]["value"], "Planora");
    EXPECT_EQ(body["user_properties"]["app_version"]["value"], "1.2.3");
    const auto& ev = body["events"][0];
    names.insert(ev["name"].get<std::string>());
    EXPECT_TRUE(ev["params"]["session_id"].is_string());
    if (ev["name"] == "page_view") {
      // The title mixes a three-byte and a four-byte character, so a surrogate pair split on the
      // way to UTF-8 would show here.
      EXPECT_EQ(ev["params"]["page_title"], "Home \xe4\xb8\xad\xf0\x9f\x98\x80");
    }
    if (ev["name"] == "ua_event") {
      EXPECT_EQ(ev["params"]["ua_ev_action"], "start\ttab");
      // The value must arrive as a number, not as quoted text.
      EXPECT_EQ(ev["params"]["ua_ev_value"], 3);
    }
  }
  EXPECT_EQ(names, (std::set<std::string>{"page_view", "ua_event"}));

  // At Info the log names no identifier and never the secret.
  std::ifstream log(r + ServiceConfig::kLogFileName);
  const std::string text((std::istreambuf_iterator<char>(log)), {});
  // This line proves that the log was written at all; without it the searches for absent texts
  // would pass on an empty file.
  EXPECT_NE(text.find("dispatch completed"), std::string::npos);
  EXPECT_EQ(text.find("sec&ret"), std::string::npos);
  EXPECT_EQ(text.find("user-77"), std::string::npos);
  EXPECT_EQ(text.find(got[0]["body"]["client_id"].get<std::string>()), std::string::npos);
  EXPECT_EQ(fs::status(r + ServiceConfig::kLogFileName).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // A dry run posts to the validation path.
  manager->setDryRun(true);
  EXPECT_TRUE(tracker->send(screen.build(), nullptr));
  // The hit has to be queued before the dispatch, and the dry run has to last until the dispatch
  // has returned.
  for (int i = 0; i < 2000 && manager->getCount(u"G-ROAD&1") < 1; ++i) ::usleep(1000);
  manager->dispatch(0);
  manager->setDryRun(false);
  const auto all = hits()["hits"];
  // The two earlier hits are still recorded, so the dry run's is the third, at index 2.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2]["path"], "/debug/mp/collect");

  // Opting out for the id stops sending and removes what was kept.
  manager->setLicenseAgreement(false);
  // Consent has been withdrawn, so this hit stays queued and the opt-out has something to delete.
  EXPECT_TRUE(tracker->send(screen.build(), nullptr));
  for (int i = 0; i < 100 && manager->getCount(u"G-ROAD&1") < 1; ++i) ::usleep(1000);
  manager->setOptOut(true, u"G-ROAD&1");
  // The manager's opt-out hands back nothing to wait on, so the test polls until no task is left.
  for (int i = 0; i < 1000 && manager->hasPendingTasks(); ++i) ::usleep(1000);
  // A second config over the same root leads to the same folder, because its name is derived from
  // the id.
  ServiceConfig probe;
  probe.setRootFolder(r);
  EXPECT_EQ(filesIn(probe.getMeasurementFolder(u"G-ROAD&1")), 0u);
  EXPECT_EQ(manager->getCount(u"G-ROAD&1"), 0);
  // A hit sent after opting out must not be queued either, whatever send answers.
  tracker->send(screen.build(), nullptr);
  for (int i = 0; i < 1000 && manager->hasPendingTasks(); ++i) ::usleep(1000);
  EXPECT_EQ(manager->getCount(u"G-ROAD&1"), 0);
  // The manager is one instance for the whole process, so the test undoes its settings for those
  // that follow.
  manager->setOptOut(false);
  manager->removeTracker(u"G-ROAD&1");
  GoogleAnalytics::ILogger::setLogLevel(static_cast<GoogleAnalytics::LogLevel>(0));
}

TEST_F(BeaconRoad, HitsKeptOnDiskWhileDownAreSentAfterARestart) {
  const std::string r = root("restart", deadUrl());
  ServiceConfig config;
  config.setRootFolder(r);
  const std::string hitFolder = config.getMeasurementFolder(u"G-DOWN");
  {
    HitRequestService first(config);
    openGates(first);
    // Each hit is taken although the service cannot be reached, since taking it only means saving
    // it.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(first.sendPayload(hit(u"G-DOWN", i)));
    // A dispatch completes even when all its posts fail, and a failed connection costs no hit.
    ASSERT_TRUE(first.dispatch()->waitFor(kWaitMs));
    EXPECT_EQ(first.getCount(u"G-DOWN"), 3);
  }
  EXPECT_EQ(filesIn(hitFolder), 3u);
  EXPECT_EQ(hits()["posts"], 0);

  // The address is changed in the settings file, as if the library were started again with a
  // service that is up.
  writeIniText(r + ServiceConfig::kSettingsFileName, "Service", "CollectionUrl", liveUrl());
  HitRequestService second(config);
  openGates(second);
  ASSERT_TRUE(second.sendPayload(hit(u"G-DOWN", 3)));
  // Three hits read back from the folder and the new one make 4.
  EXPECT_EQ(second.getCount(u"G-DOWN"), 4);
  ASSERT_TRUE(second.dispatch()->waitFor(kWaitMs));
  EXPECT_EQ(second.getCount(u"G-DOWN"), 0);
  EXPECT_EQ(filesIn(hitFolder), 0u);
  const auto got = hits()["hits"];
  ASSERT_EQ(got.size(), 4u);
  // Stored as UTF-8, read back whole.
  for (const auto& h : got) EXPECT_EQ(h["body"]["text"], "caf\xc3\xa9 \xe4\xb8\xad");
}

TEST_F(BeaconRoad, RefusedForGoodIsDroppedThrottledIsKept) {
  struct Case {
    const char* mode;
    bool kept;
  };
  // A plain refusal would come out the same the next time, so the hit is dropped. Throttling and
  // server errors may pass, so the hit is kept for another attempt.
  const Case cases[] = {{"refuse", false}, {"throttle", true}, {"error", true}};
  for (const auto& c : cases) {
    // The counters are cleared for each case because the number of posts is compared exactly
    // below.
    mode(c.mode, true);
    const std::string r = root(std::string("answer-") + c.mode, liveUrl());
    ServiceConfig config;
    config.setRootFolder(r);
    HitRequestService s(config);
    openGates(s);
    ASSERT_TRUE(s.sendPayload(hit(u"G-ANSWER", 1)));
    ASSERT_TRUE(s.dispatch()->waitFor(kWaitMs));
    EXPECT_EQ(s.getCount(u"G-ANSWER"), c.kept ? 1 : 0) << c.mode;
    EXPECT_EQ(filesIn(config.getMeasurementFolder(u"G-ANSWER")), c.kept ? 1u : 0u) << c.mode;
    if (!c.kept) continue;
    // Given up after a few answered failures, not posted for ever.
    for (int i = 1; i < HitRequestService::kMaxAnsweredFailures; ++i) ASSERT_TRUE(s.dispatch()->waitFor(kWaitMs));
    EXPECT_EQ(s.getCount(u"G-ANSWER"), 0) << c.mode;
    EXPECT_EQ(hits()["posts"], HitRequestService::kMaxAnsweredFailures) << c.mode;
  }
  // A throttled hit is sent once the service recovers.
  mode("throttle", true);
  Queue q(root("recover", liveUrl()));
  HitRequestService& s = *q.service;
  ASSERT_TRUE(s.sendPayload(hit(u"G-RECOVER", 1)));
  ASSERT_TRUE(s.dispatch()->waitFor(kWaitMs));
  // The record is not cleared here, so the check at the end covers the throttled attempt as well.
  mode("ok");
  ASSERT_TRUE(s.dispatch()->waitFor(kWaitMs));
  EXPECT_EQ(s.getCount(u"G-RECOVER"), 0);
  // Two posts were made, but only the one the service took is listed as a hit.
  EXPECT_EQ(hits()["hits"].size(), 1u);
}

TEST_F(BeaconRoad, HundredsOfSavedHitsGoOutAFewConnectionsAtATime) {
  // Slow answers make the posts overlap, without which the limit on parallel posts would not be
  // put to the test.
  mode("slow", true, 5);
  const std::string r = root("many", liveUrl());
  ServiceConfig config;
  config.setRootFolder(r);
  const std::string hitFolder = config.getMeasurementFolder(u"G-MANY");
  // More files than one id may hold in its queue, so they cannot all be loaded at once.
  constexpr int kSaved = 240;
  for (int i = 0; i < kSaved; ++i) {
    // Written as an earlier run would have left them: a plain number as the name and the body in
    // UTF-8.
    std::ofstream(hitFolder + std::to_string(1000 + i)) << narrow(hit(u"G-MANY", i)->_jsonPayload);
  }
  HitRequestService s(config);
  openGates(s);
  // The id holds as many as it may: the new hit is refused, not taken and dropped.
  EXPECT_FALSE(s.sendPayload(hit(u"G-MANY", kSaved)));
  EXPECT_EQ(s.getCount(u"G-MANY"), HitRequestService::kMaxQueuedPerId);
  // Each dispatch sends what is held; the rest comes in as room frees up.
  for (int i = 0; i < 20 && filesIn(hitFolder) > 0; ++i) ASSERT_TRUE(s.dispatch()->waitFor(kWaitMs));
  EXPECT_EQ(filesIn(hitFolder), 0u);
  const auto answer = hits();
  // Exactly 240 means that no saved hit was lost or posted twice, and that the refused one did not
  // slip in.
  EXPECT_EQ(answer["hits"].size(), static_cast<size_t>(kSaved));
  // The service itself records how many posts it held at once, so this sees what really reached
  // it.
  EXPECT_LE(answer["maxInFlight"].get<int>(), HitRequestService::kPostWorkers);
}

TEST_F(BeaconRoad, UnloadWithPostsInFlightCancelsThemAndKeepsTheFiles) {
  // In this mode posts arrive and are left without an answer, so they are still open when the
  // service is destroyed.
  mode("silent", true);
  const std::string r = root("unload", liveUrl());
  ServiceConfig config;
  config.setRootFolder(r);
  std::string hitFolder;
  {
    // Held by pointer so that the test picks the moment of destruction.
    auto s = std::make_unique<HitRequestService>(config);
    openGates(*s);
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(s->sendPayload(hit(u"G-UNLOAD", i)));
    hitFolder = config.getMeasurementFolder(u"G-UNLOAD");
    TaskHandle pending = s->dispatch();
    // Without this wait the destructor could run before a post had gone out, and there would be
    // nothing in flight to cancel.
    for (int i = 0; i < 2000 && hits()["posts"].get<int>() < 1; ++i) ::usleep(1000);
    EXPECT_TRUE(s->hasPendingTasks());
    s.reset();
    // Destruction has to finish the pending dispatch as well: done() is asked without waiting, and
    // a caller holding the handle must not be left hanging.
    EXPECT_TRUE(pending->done());
  }
  // A cancelled post counts as not delivered, so all six files stay for the next run.
  EXPECT_EQ(filesIn(hitFolder), 6u);
}

TEST_F(BeaconRoad, UnloadingTheLibraryWithPostsInFlightLeavesNothingRunning) {
  mode("silent", true);
  const std::string r = root("dlclose", liveUrl());
  // The build folder comes from the environment, with build/dev under the working directory as the
  // fallback.
  const char* build = std::getenv("ORVANE_BUILD_DIR");
  const fs::path so = fs::absolute(fs::path(build ? build : "build/dev") / "lib" / "libusagebeacon.so");
  platform::dynlib::Library library;
  ASSERT_TRUE(library.open(so.string())) << library.error();
  using GetInstance = GoogleAnalytics::IServiceManager* (*)();
  // A C++ member function is exported under its mangled name, so that is what has to be looked up.
  // Changing the signature or the namespace changes this string.
  auto getInstance = library.function<GetInstance>("_ZN15GoogleAnalytics15IServiceManager11getInstanceEv");
  ASSERT_NE(getInstance, nullptr);
  auto* manager = getInstance();
  const std::u16string cache = wide(r);
  manager->initialize(cache.c_str(), u"Planora", nullptr, u"1", nullptr);
  auto* tracker = manager->newTracker(u"k", u"G-DLCLOSE", nullptr, false);
  ASSERT_NE(tracker, nullptr);
  manager->setDispatchInterval(0);
  manager->setOptOut(false);
  manager->setLicenseAgreement(true);
  // The builder's map is read by the library, as a host's is.
  GoogleAnalytics::ParameterMap pageView{{u"name", u"\"page_view\""}, {u"page_title", u"\"Home\""}};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(tracker->send(&pageView, nullptr));
  for (int i = 0; i < 2000 && manager->getCount(u"G-DLCLOSE") < 3; ++i) ::usleep(1000);
  // Returns at once, so that the library can be closed while posts are open.
  manager->dispatch(1);
  for (int i = 0; i < 2000 && hits()["posts"].get<int>() < 1; ++i) ::usleep(1000);
  EXPECT_TRUE(manager->hasPendingTasks());
  // Threads still running after this would execute code that is no longer mapped and crash the
  // process. The manager and tracker pointers are dead from here on.
  library.close();
  ServiceConfig probe;
  probe.setRootFolder(r);
  // The test's own config finds the three hits, which were never answered and so must be kept.
  EXPECT_EQ(filesIn(probe.getMeasurementFolder(u"G-DLCLOSE")), 3u);
}

TEST_F(BeaconRoad, ConcurrentSendsOnOneTrackerAreGuarded) {
  auto* manager = GoogleAnalytics::IServiceManager::getInstance();
  const std::u16string cache = wide(root("threads", liveUrl()));
  manager->initialize(cache.c_str(), u"Planora", nullptr, u"1", nullptr);
  auto* tracker = manager->newTracker(u"k", u"G-THREADS", nullptr, false);
  ASSERT_NE(tracker, nullptr);
  manager->setOptOut(false);
  std::vector<std::thread> threads;
  std::atomic<int> sent{0};
  for (int t = 0; t < 4; ++t) {
    // Each thread has a builder of its own, so the tracker is the only object they share.
    threads.emplace_back([&] {
      hb::ScreenViewBuilder screen(u"Threads", nullptr);
      for (int i = 0; i < 10; ++i) sent += tracker->send(screen.build(), nullptr) ? 1 : 0;
    });
  }
  for (auto& t : threads) t.join();
  // 4 threads with 10 sends each: every one must be taken.
  EXPECT_EQ(sent.load(), 40);
  for (int i = 0; i < 2000 && manager->hasPendingTasks(); ++i) ::usleep(1000);
  // Empties the queue on the shared manager, so that these hits do not go out during a later test.
  manager->setOptOut(true, u"G-THREADS");
  for (int i = 0; i < 2000 && manager->hasPendingTasks(); ++i) ::usleep(1000);
  EXPECT_EQ(manager->getCount(u"G-THREADS"), 0);
  manager->removeTracker(u"G-THREADS");
}

// A collection service that cuts, inflates or trickles its answers: each post
// ends in an error within its bounds and with little memory, a hit so
// answered stays on disk, and the next post is served.
TEST_F(BeaconRoad, HostileAnswersEndPostsWithinTheirBounds) {
  using Clock = std::chrono::steady_clock;
  // A second process with its own port, while the well-behaved service keeps running for the last
  // check.
  ServiceProcess hostile;
  ASSERT_TRUE(hostile.start(testbed::services::hostilehttpProgram(),
                            {"--port", "0", "--tls", authority->certFile, authority->keyFile}));
  const std::string rough = "https://127.0.0.1:" + hostile.readyLine();
  const fs::path settings = folder / "data" / "Orvane" / "platform.json";
  // Tight limits for this one client keep the test short. The file is rewritten while the process
  // runs, so the test counts on the limits being read when a request is made.
  std::ofstream(settings) << nlohmann::json{{"caFile", authority->caFile},
                                            {"http",
                                             {{"usagebeacon",
                                               {{"deadlineMs", 500}, {"lowSpeedBytes", 4000}, {"lowSpeedWindowMs", 300},
                                                {"maxTextBytes", 1 << 20}}}}}}
                                 .dump();
  // Taken before the first post, so the growth checked below covers all four cases together.
  const testbed::services::HeapWatch heap;
  struct Case {
    const char* name;
    std::string path;
    long result;
  } cases[] = {
      {"headers cut", "/cut-headers", kPostConnectionError},
      {"a reply trickled", "/trickle/ms=20", kPostTimeout},
      {"headers trickled", "/trickle/ms=20/where=headers", kPostTimeout},
      {"a huge reply", "/huge/mb=64", kPostOther},  // it asks for no gzip: a bomb is only bytes to it
  };
  for (const Case& c : cases) {
    const auto start = Clock::now();
    HitRequest request(false);
    EXPECT_EQ(request.post(u"{\"events\":[]}", u"G-ROUGH", u"s3cret", {rough + c.path, "road-agent", nullptr, nullptr}), c.result)
        << c.name;
    // Ten times the deadline of 500 ms, which leaves room for a busy machine and still catches a
    // post that follows the trickle to its end.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << c.name;
  }
  // 100u << 20 is 100 MiB.
  EXPECT_LT(heap.peakGrowth(), 100u << 20);
  // A hit whose post was cut short was not delivered: it is kept.
  const std::string r = root("rough", rough + "/cut-headers");
  ServiceConfig config;
  config.setRootFolder(r);
  HitRequestService s(config);
  openGates(s);
  ASSERT_TRUE(s.sendPayload(hit(u"G-ROUGH", 1)));
  ASSERT_TRUE(s.dispatch()->waitFor(kWaitMs));
  // In contrast to a reply cut after its status, headers that break off give no answer to go by,
  // so the hit stays.
  EXPECT_EQ(s.getCount(u"G-ROUGH"), 1);
  // The usual settings come back before the next post and for the tests that follow.
  std::ofstream(settings) << nlohmann::json{{"caFile", authority->caFile}}.dump();
  // The next post is served.
  HitRequest next(false);
  // Run in the same process, this shows that the failed posts leave nothing behind that blocks a
  // later one.
  EXPECT_EQ(next.post(u"{\"events\":[]}", u"G-ROUGH", u"s3cret", {liveUrl(), "road-agent", nullptr, nullptr}), kPostOk);
}

}  // namespace

namespace {

TEST_F(BeaconRoad, AHitTheServiceTookIsNeverPostedAgain) {
  // The service keeps the hit and answers 200, then the reply breaks off.
  mode("cut", true);
  Queue q(root("taken", liveUrl()));
  HitRequestService& s = *q.service;
  ASSERT_TRUE(s.sendPayload(hit(u"G-TAKEN", 1)));
  ASSERT_TRUE(s.dispatch()->waitFor(kWaitMs));
  // The second dispatch is the real test: had the hit been kept after the broken reply, it would
  // be posted again and the count would be 2. The status settles the matter, not the body.
  ASSERT_TRUE(s.dispatch()->waitFor(kWaitMs));
  EXPECT_EQ(hits()["posts"], 1);
  EXPECT_EQ(s.getCount(u"G-TAKEN"), 0);
  EXPECT_EQ(filesIn(q.folder(u"G-TAKEN")), 0u);
}

TEST_F(BeaconRoad, TheApiSecretNeverGoesToAPlainHttpAddress) {
  // A loopback listener that never answers: a client that connected would
  // wait in its backlog.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is still 0 here, so the system picks one; getsockname reads it back for the address
  // below.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string r = root("plain", "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
  // The log is set up before the queue, so the refusal is written to a file the test can read.
  logstate::setPath(r + "plain.log");
  logstate::setLevel(kError);
  Queue q(r);
  ASSERT_TRUE(q.service->sendPayload(hit(u"G-PLAIN", 1)));
  ASSERT_TRUE(q.service->dispatch()->waitFor(kWaitMs));
  // Kept for a collection address that may have it.
  EXPECT_EQ(q.service->getCount(u"G-PLAIN"), 1);
  // The service is ended first, so no post can still be on its way when the listener is asked.
  q.service.reset();
  // The socket does not block: accept fails at once when nobody has connected, and a descriptor of
  // 0 or more would mean that somebody had.
  EXPECT_LT(::accept(listener, nullptr, nullptr), 0);
  ::close(listener);
  // 2f8f is the code 12175 in hex. Finding it shows that the post was refused for its address and
  // did not just fail to connect.
  EXPECT_NE(slurp(r + "plain.log").find("1: result(2f8f) HitRequest::post ExceptionInsecure Url Error"),
            std::string::npos);
  EXPECT_EQ(filesIn(q.folder(u"G-PLAIN")), 1u);
  logstate::reset();
}

TEST_F(BeaconRoad, ADispatchEndsByItsDeadlineHoweverSlowlyTheServiceAnswers) {
  mode("silent", true);
  // Atomic because the library's threads read the clock while the test changes it. It and the
  // clock are declared before the queue, so they outlive those threads.
  std::atomic<bool> late{false};
  ScopedClock clock([&] {
    using namespace std::chrono;
    const int64_t now = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
    // The clock counts in steps of 100 ns, so milliseconds are multiplied by 10000. Once late is
    // set, time jumps one second past the dispatch's deadline.
    return now + (late ? (HitRequestService::kDispatchDeadlineMs + 1000) * 10000 : 0);
  });
  Queue q(root("deadline", liveUrl()));
  HitRequestService& s = *q.service;
  ASSERT_TRUE(s.sendPayload(hit(u"G-LATE", 1)));
  TaskHandle done = s.dispatch();
  // The post has to be at the service before time jumps, so that the deadline cuts off a post in
  // flight and not one yet to start.
  for (int i = 0; i < 2000 && hits()["posts"].get<int>() < 1; ++i) ::usleep(1000);
  late = true;
  // The service never answers, so only the deadline can end the dispatch within this wait.
  ASSERT_TRUE(done->waitFor(kWaitMs));
  // Cancelled while the service still held it back: kept for the next dispatch.
  EXPECT_EQ(s.getCount(u"G-LATE"), 1);
  EXPECT_EQ(filesIn(q.folder(u"G-LATE")), 1u);
}

TEST_F(BeaconRoad, AnExitWithAPostInFlightEndsCleanly) {
  mode("silent", true);
  const std::string r = root("exit", liveUrl());
  // No thread of the library runs beside fork().
  GoogleAnalytics::IServiceManager::shutDown();
  // Only the calling thread exists in the child; a lock held by another thread at this moment
  // would stay locked there for good. Hence the shutdown just before.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // After the shutdown this starts a fresh manager, which belongs to the child alone.
    auto* manager = GoogleAnalytics::IServiceManager::getInstance();
    const std::u16string cache = wide(r);
    manager->initialize(cache.c_str(), u"Planora", nullptr, u"1", nullptr);
    auto* tracker = manager->newTracker(u"k", u"G-EXIT", nullptr, false);
    manager->setDispatchInterval(0);
    manager->setOptOut(false);
    manager->setLicenseAgreement(true);
    GoogleAnalytics::ParameterMap pageView{{u"name", u"\"page_view\""}, {u"page_title", u"\"Home\""}};
    // Leaves without running exit handlers and with a status of its own, so a failed start is not
    // mistaken for a clean end.
    if (!tracker || !tracker->send(&pageView, nullptr)) ::_exit(3);
    manager->dispatch(1);
    // Once the post is open the child exits normally, which runs the destructors of static
    // objects; the library has to stop its threads there by itself.
    for (int i = 0; i < 2000 && hits()["posts"].get<int>() < 1; ++i) ::usleep(1000);
    // The host forgets to shut the library down.
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A crash during the exit ends the child by a signal, so WIFEXITED is checked before the status.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ServiceConfig probe;
  probe.setRootFolder(r);
  // The unanswered hit is still on disk for the next start.
  EXPECT_EQ(filesIn(probe.getMeasurementFolder(u"G-EXIT")), 1u);
}

}  // namespace
