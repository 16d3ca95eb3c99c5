// The data manager's cloud commands through the cloud connector and the
// cloud client to the stand-in account and cloud-storage services over HTTPS
// (one server for the suite): the device is registered on the first
// networkInitialize under the application's identifier, then services, a
// folder page, a photo brought down into the cloud folder, the user and the
// logout; the service list by the system's version and with its icons, ids
// holding NUL, the cached photo.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloudlink/tests/road/RoadServices.h"
#include "platform/crypto/SealedText.h"
#include "platform/http/Http.h"
#include "platform/system/SystemInfo.h"
#include "testbed/services/RecordedRequests.h"
#include "testbed/services/ServiceProcess.h"
#include "testbed/services/TestAuthority.h"
#include "workshelf/base/AppFolders.h"
#include "workshelf/base/InitSettings.h"
#include "workshelf/base/PovaLocale.h"
#include "workshelf/connect/ConnectorCall.h"
#include "workshelf/tests/connect/RoadSuite.h"
#include "workshelf/tests/support/VirtualWaitClock.h"

namespace fs = std::filesystem;
using nlohmann::json;
using orvane::workshelf::InitSettings;
using roadsuite::fileText;
using roadsuite::run;
using testbed::services::ServiceProcess;

namespace {

constexpr char kPhoto[] = "\xff\xd8\xff\xe0 a photo the cloud holds \xff\xd9";

class CloudRoad : public ::testing::Test {
 protected:
  static inline fs::path folder;
  static inline std::string base, record;
  static inline ServiceProcess* service = nullptr;
  static inline orvane::workshelf::connect::ScopedLibraryFolder* libraries = nullptr;

  // The deployment's realm and Digest pair, sealed with the installation's key
  // where the authorization library reads them.
  static void sealDeployment(const fs::path& orvane, const std::string& server) {
    const auto key = platform::crypto::installationKey((orvane / "keys" / "authorization.key").string());
    ASSERT_TRUE(key);
    json deployment = {{"serverAddress", server}};
    for (const auto& [name, value] :
         {std::pair{"realm", "data manager realm"}, {"digestUser", "registrar"}, {"digestPassword", "road pass"}})
      deployment[name] = *platform::crypto::sealText(*key, value);
    std::ofstream(orvane / "authorization.json", std::ios::trunc) << deployment.dump();
  }

  static json settings(int marginMs) {
    return {{"applicationName", "PovaDesktop"}, {"appVersion", "1.2.0"},
            {"userAgent", "cloud-road"}, {"kavoServer", base + "/content/info/standard"},
            {"kavoRetryCount", 0}, {"kavoRetryInterval", 10}, {"kavoConnectionTimeout", 2000},
            {"kelpAuthRegistrationServerUrl", base}, {"kelpAuthTokenServerUrl", base},
            {"nimboServerUrl", base + "/cloud"},
            {"nimboRetryCount", 0}, {"nimboRetryInterval", 10}, {"nimboConnectionTimeout", 2000},
            {"nimboPageCount", 2}, {"cloudlinkLogLevel", 0}, {"contentlinkLogLevel", 0},
            {"connectorWaitMarginMs", marginMs}};
  }

  // The stand-in cloud service's next answers (its /cloud/mode).
  static void cloudMode(const json& mode) {
    platform::http::Session session({});
    auto request = platform::http::Request::open(session, platform::http::Method::Post, base + "/cloud/mode");
    ASSERT_TRUE(request);
    const std::string body = mode.dump();
    auto sent = request->send(body.size());
    if (sent.ok()) sent = request->write(body.data(), body.size());
    if (sent.ok()) sent = request->receive();
    ASSERT_TRUE(sent.ok());
  }

  // The next service list: `services` and `silent` more named `silentName`<n>,
  // whose icon host answers long after any bound; no icon kept from before.
  static void serveIcons(json services, const std::string& silentName, int silent) {
    for (int i = 1; i <= silent; ++i)
      services.push_back({{"sid", silentName + std::to_string(i)},
                          {"icon", base + "/probe/slow?ms=10000&" + silentName + "=" + std::to_string(i)}});
    cloudMode({{"services", services}});
    const fs::path icons = orvane::workshelf::getCloudIconsDirectory();
    std::error_code ec;
    for (const json& s : services) fs::remove(icons / s["sid"].get<std::string>(), ec);
  }

  static std::vector<std::string> sidsOf(const json& list) {
    std::vector<std::string> sids;
    for (const json& entry : list.value("services", json::array())) sids.push_back(entry.value("sid", ""));
    return sids;
  }

  // getCloudServiceList in virtual time, with the list's own bound that of
  // settings(): each wait past that bound is let run out at once, but only
  // once `ready` holds (looked at again in short steps). Answers the list and
  // how many waits were let run out; the clock's last time stays in lastVirtualNow.
  static inline int64_t lastVirtualNow = 0;
  static std::pair<json, int> listOnVirtualTime(const std::function<bool()>& ready) {
    const int64_t listBound = orvane::workshelf::connect::waitBound(0, 10, 2000);
    orvane::workshelf::connect::VirtualWaitClock clock;
    // A request the library still counts as running is refused as busy and
    // sent again after a short pause, which nobody here would move time for.
    clock.letPausesPass(100);
    orvane::workshelf::connect::ScopedWaitClock scoped(clock);
    std::atomic<bool> ended{false};
    std::string answer;
    std::thread lister([&] {
      answer = run("getCloudServiceList");
      ended = true;
      clock.wakeObservers();
    });
    int waits = 0;
    for (int64_t seen = listBound, looks = 0; looks < 20000; ++looks) {
      const int64_t deadline = clock.awaitDeadlineAfter(seen, [&] { return ended.load(); });
      if (ended) break;
      if (!ready()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      clock.advance(deadline - clock.now());
      seen = deadline;
      ++waits;
    }
    if (!ended) clock.advance(1 << 30);  // a stuck list is let go, and the test fails on its answer
    lister.join();
    lastVirtualNow = clock.now();
    return {json::parse(answer, nullptr, false), waits};
  }

  void SetUp() override { ASSERT_EQ(json::parse(run("networkInitialize"))["nimbo"], true); }
  void TearDown() override {
    cloudMode({{"reset", true}});
    InitSettings::getInstance().load(settings(30000).dump());
  }

  static void SetUpTestSuite() {
    folder = fs::temp_directory_path() / ("cloud-road-" + std::to_string(::getpid()));
    const fs::path orvane = folder / "data" / "Orvane";
    fs::create_directories(orvane);
    fs::create_directories(folder / "cache");
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    const auto authority = testbed::services::TestAuthority::make(folder, "cloud");
    ASSERT_TRUE(authority);
    std::ofstream(orvane / "platform.json") << json{{"caFile", authority->caFile}}.dump();
    std::ofstream(folder / "photo.jpg", std::ios::binary) << std::string(kPhoto, sizeof kPhoto - 1);
    sealDeployment(orvane, "https://127.0.0.1:1");
    record = (folder / "record.jsonl").string();
    service = new ServiceProcess;
    ASSERT_TRUE(service->start(testbed::services::simservicesProgram(),
                               {"--port", "0", "--tls", authority->certFile, authority->keyFile, "--record", record,
                                "--account", (orvane / "authorization.json").string(),
                                (orvane / "keys" / "authorization.key").string(), "--cloud-photo",
                                (folder / "photo.jpg").string()}));
    base = "https://127.0.0.1:" + service->readyLine();
    sealDeployment(orvane, base);
    InitSettings::getInstance().load(settings(30000).dump());
    orvane::workshelf::PovaLocale::getInstance().initializeFrom("en", "US", "65001", "");
    const char* build = std::getenv("ORVANE_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    libraries = new orvane::workshelf::connect::ScopedLibraryFolder(std::string(build) + "/lib");
  }

  static void TearDownTestSuite() {
    delete libraries;
    delete service;
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

TEST_F(CloudRoad, NetworkInitializeRegistersTheDeviceAndTheCloudCommandsAnswer) {
  // Both clients up and no failed initialisation kept: the code is the bare base.
  EXPECT_EQ(run("networkInitialize"), "{ \"needsProxyAuth\" : false, \"kavo\" : true, \"nimbo\" : true, "
                                      "\"nimboInitializingErrorCode\" : 99990000}");
  EXPECT_FALSE(testbed::services::recordedRequests(record, "/auth/oauth2/clients").empty());
  // No application id among the settings: the device registers under the application's own.
  const json clients =
      json::parse(roadservices::call(base, platform::http::Method::Get, "/account/clients"), nullptr, false);
  EXPECT_EQ(clients["applications"], json({{"QWRTmnbvRxZPk482_7", 1}})) << clients;

  const json services = json::parse(run("getCloudServiceList"));
  ASSERT_TRUE(services.contains("services")) << services;
  ASSERT_FALSE(services["services"].empty()) << services;
  // Each service keeps its own id, though its later texts (name, functions) are read after it.
  const std::string sid = services["services"][0]["sid"];
  EXPECT_EQ(sid, "0001");
  EXPECT_EQ(services["services"][1]["sid"], "000x");
  EXPECT_EQ(services["services"][0]["function"], json({"download", "upload"}));
  EXPECT_EQ(services["terms"]["termsVersion"], "1");

  // The first page of the root folder: a folder and photos.
  const json page = json::parse(run("getCloudDataList", {{"service", sid}, {"entryId", "root"}, {"pageNo", 1}}));
  ASSERT_TRUE(page.contains("children")) << page;
  EXPECT_EQ(page["entryId"], "root") << page;
  std::string photoId;
  for (const json& entry : page["children"])
    if (entry.value("mimeType", "").rfind("image/", 0) == 0) photoId = entry.value("entryId", "");
  ASSERT_FALSE(photoId.empty()) << page;

  // The photo lands in the cloud folder under its id, whole, and a second ask
  // answers the kept file without a request.
  // Counted from here: the suite's other tests fetch the same photos under other times.
  const std::string data = "/cloud/data/" + photoId;
  const size_t before = testbed::services::recordedRequests(record, data).size();
  const json ask = {{"service", sid}, {"entryId", photoId}, {"datetime", 1767225600000LL}, {"mimeType", "image/jpeg"}};
  const json got = json::parse(run("getCloudContent", ask));
  ASSERT_TRUE(got.contains("path")) << got;
  const fs::path photo = got["path"].get<std::string>();
  EXPECT_EQ(photo.parent_path(), fs::path(orvane::workshelf::getCloudDataDirectory()));
  EXPECT_EQ(photo.extension(), ".jpg");
  EXPECT_EQ(fileText(photo), std::string(kPhoto, sizeof kPhoto - 1));
  EXPECT_EQ(got["originalUri"], photoId);
  EXPECT_FALSE(fs::exists(photo.string() + ".part"));
  EXPECT_EQ(testbed::services::recordedRequests(record, data).size(), before + 1);
  EXPECT_EQ(json::parse(run("getCloudContent", ask))["path"], got["path"]);
  EXPECT_EQ(testbed::services::recordedRequests(record, data).size(), before + 1);

  const std::string user = run("getUserId", {{"service", sid}});
  EXPECT_EQ(user.find("errorCode"), std::string::npos) << user;
  const std::string logout = run("logoutCloudService", {{"service", sid}});
  EXPECT_EQ(logout.find("errorCode"), std::string::npos) << logout;
}

// The lowest Windows version a service names is compared with the system's
// version text, not with the whole system answer.
TEST_F(CloudRoad, ServicesAreShownByTheSystemsVersion) {
  cloudMode({{"services", json::array({{{"sid", "s10"}, {"customData", "w10"}},
                                       {{"sid", "s81"}, {"customData", "a,w8.1,b"}},
                                       {{"sid", "sany"}, {"customData", "w"}},
                                       {{"sid", "splain"}}})}});
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"6.1", {"sany", "splain"}}, {"6.3", {"s81", "sany", "splain"}}, {"10.0", {"s10", "s81", "sany", "splain"}}};
  for (const auto& [os, shown] : cases) {
    platform::system::setOSVersionString(os);
    EXPECT_EQ(sidsOf(json::parse(run("getCloudServiceList"))), shown) << os;
  }
  platform::system::setOSVersionString("10.0");
}

// The icons come after the client has answered, under one bound for the
// whole list: a silent icon host holds the list once, not once per icon, and
// the client is free for the next command.
TEST_F(CloudRoad, IconsOnASilentHostShareOneBoundAndLeaveTheClientFree) {
  json kept = settings(300);
  kept["kavoConnectionTimeout"] = 4000;  // the icons' bound then lies beyond the list's own
  InitSettings::getInstance().load(kept.dump());
  serveIcons(json::array({{{"sid", "quick"}, {"icon", base + "/cloud/bytes/p1"}}}), "silent", 5);
  const size_t before = testbed::services::recordedRequests(record, "/probe/slow").size();
  // The quick icon's wait is left to its answer: time moves only once the silent host is asked.
  const auto [list, waits] = listOnVirtualTime([&] {
    return testbed::services::recordedRequests(record, "/probe/slow").size() > before;
  });

  ASSERT_EQ(list.value("services", json::array()).size(), 6u) << list;
  EXPECT_EQ(fileText(list["services"][0]["path"].get<std::string>()), std::string(kPhoto, sizeof kPhoto - 1));
  for (size_t i = 1; i < 6; ++i) EXPECT_EQ(list["services"][i]["path"], "") << list["services"][i];
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(testbed::services::recordedRequests(record, "/probe/slow").size(), before + 1);
  const std::string user = run("getUserId", {{"service", "0001"}});
  EXPECT_EQ(user.find("errorCode"), std::string::npos) << user;
}

// The icons' shared bound is kept on the connectors' wait clock, like every
// other wait of theirs: in virtual time the whole list takes one bound, and
// once the first silent icon has used it up the others are not asked for.
TEST_F(CloudRoad, IconsBoundRunsOnTheWaitClock) {
  json kept = settings(300);
  kept["kavoConnectionTimeout"] = 4000;  // the icons' bound then lies beyond the list's own
  InitSettings::getInstance().load(kept.dump());
  const int64_t iconsBound = orvane::workshelf::connect::waitBound(0, 10, 4000);
  serveIcons(json::array(), "still", 3);
  const size_t before = testbed::services::recordedRequests(record, "/probe/slow").size();

  const auto [list, waits] = listOnVirtualTime([] { return true; });
  ASSERT_EQ(list.value("services", json::array()).size(), 3u) << list;
  for (const json& entry : list["services"]) EXPECT_EQ(entry["path"], "") << entry;
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(lastVirtualNow, iconsBound);
  EXPECT_LE(testbed::services::recordedRequests(record, "/probe/slow").size(), before + 1);
}

// An id is handed to the client as a C string: one holding NUL is refused,
// not cut short into another id.
TEST_F(CloudRoad, IdsHoldingNulAreRefused) {
  const std::string nul("nul\0byte", 8);
  cloudMode({{"services", json::array({{{"sid", nul}, {"icon", base + "/cloud/bytes/p1"}}, {{"sid", "0001"}}})}});
  EXPECT_EQ(sidsOf(json::parse(run("getCloudServiceList"))), std::vector<std::string>{"0001"});
  EXPECT_FALSE(fs::exists(fs::path(orvane::workshelf::getCloudIconsDirectory()) / "nul"));

  const size_t files = testbed::services::recordedRequests(record, "/cloud/services/0001/file").size();
  const size_t lists = testbed::services::recordedRequests(record, "/cloud/services/0001/list").size();
  const std::vector<std::pair<std::string, json>> commands = {
      {"getCloudContent", {{"service", "0001"}, {"entryId", nul}, {"datetime", 1}, {"mimeType", "image/jpeg"}}},
      {"getCloudContent", {{"service", nul}, {"entryId", "p1"}, {"datetime", 1}, {"mimeType", "image/jpeg"}}},
      {"getCloudDataList", {{"service", "0001"}, {"entryId", nul}, {"pageNo", 1}}},
      {"getUserId", {{"service", nul}}},
  };
  for (const auto& [command, params] : commands) {
    const json answer = json::parse(run(command, params));
    EXPECT_EQ(answer.value("errorCode", ""), "10220000") << command << " " << answer;
  }
  EXPECT_EQ(testbed::services::recordedRequests(record, "/cloud/services/0001/file").size(), files);
  EXPECT_EQ(testbed::services::recordedRequests(record, "/cloud/services/0001/list").size(), lists);
  for (const auto& e : fs::directory_iterator(orvane::workshelf::getCloudDataDirectory()))
    EXPECT_NE(e.path().filename().string().rfind("nul", 0), 0u) << e.path();
}

// The cached photo is named by the low 32 bits of its time, and a cached file
// with nothing in it is fetched again rather than answered.
TEST_F(CloudRoad, TheCachedPhotoIsNamedByIts32BitTimeAndAnEmptyOneIsFetchedAgain) {
  const json ask = {{"service", "0001"}, {"entryId", "p1"}, {"datetime", 4294967297LL}, {"mimeType", "image/jpeg"}};
  const json got = json::parse(run("getCloudContent", ask));
  ASSERT_TRUE(got.contains("path")) << got;
  const fs::path photo = got["path"].get<std::string>();
  EXPECT_EQ(photo.filename(), "p1_1.jpg");
  const size_t downloads = testbed::services::recordedRequests(record, "/cloud/data/p1").size();
  std::ofstream(photo, std::ios::trunc).close();
  EXPECT_EQ(json::parse(run("getCloudContent", ask))["path"], got["path"]);
  EXPECT_EQ(testbed::services::recordedRequests(record, "/cloud/data/p1").size(), downloads + 1);
  EXPECT_EQ(fileText(photo), std::string(kPhoto, sizeof kPhoto - 1));
}

}  // namespace
