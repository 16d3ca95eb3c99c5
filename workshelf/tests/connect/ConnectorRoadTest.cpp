// The data manager's network commands through its connectors to the stand-in
// services over HTTPS (one server for the suite): answers, file names taken
// from a server, the wait bound and the stored proxy credentials.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "testbed/services/ContentCatalog.h"
#include "testbed/services/ServiceProcess.h"
#include "testbed/services/TestAuthority.h"
#include "workshelf/base/AppFolders.h"
#include "workshelf/base/InitSettings.h"
#include "workshelf/base/LoggerHelper.h"
#include "workshelf/base/NativeLogger.h"
#include "workshelf/base/PovaLocale.h"
#include "workshelf/connect/CloudConnect.h"
#include "workshelf/connect/ConnectorCall.h"
#include "workshelf/connect/ProxyStore.h"
#include "workshelf/connect/SafeNames.h"
#include "workshelf/tests/connect/RoadSuite.h"
#include "workshelf/tests/support/VirtualWaitClock.h"

namespace fs = std::filesystem;
using nlohmann::json;
using orvane::workshelf::InitSettings;
using roadsuite::fileText;
using roadsuite::run;
using testbed::services::ServiceProcess;

namespace {

// The not-initialised answers are compared byte for byte, blanks included, so a change in how an
// error is written shows up here. Each code is the base of its connector with no detail added:
// 10210000 for content, 10220000 for cloud.
constexpr char kContentNotInitialized[] =
    "{ \"errorCode\" : \"10210000\", \"errorMessage\" : \"Contentlink Not initialized\" }";
constexpr char kCloudNotInitialized[] =
    "{ \"errorCode\" : \"10220000\", \"errorMessage\" : \"Cloudlink Not initialized\" }";
// The quote and the backslash must be escaped in JSON, so this password checks escaping on the way
// in and out. Its tail, 93x, reads the same escaped or not, which is why the searches for a leak
// look for that tail alone.
constexpr char kProxyPassword[] = "pa\"ss\\word-93x";

// Every file below `folder`, as paths relative to it.
std::vector<std::string> filesBelow(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that can't be opened sets the error code and gives an empty list instead of an
  // exception, so callers may ask about a folder that doesn't exist yet.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file()) names.push_back(fs::relative(it->path(), folder).string());
  return names;
}

// All state is static and lives for the whole suite: one temporary folder, one server and one set
// of process-wide settings. A test that changes the settings, the logger or the stored credentials
// has to put them back for the tests after it.
class ConnectorRoad : public ::testing::Test {
 protected:
  static inline fs::path folder;
  static inline std::string base;
  static inline ServiceProcess* service = nullptr;
  static inline orvane::workshelf::connect::ScopedLibraryFolder* libraries = nullptr;

  // Reads `base`, so it may be called only once the server's port is known. Retry count, interval,
  // connection timeout and margin together set how long a command waits: (0 + 1) * (1000 + 10) +
  // marginMs, which is 31010 ms for a margin of 30000 and 1210 ms for 200.
  static json settings(int marginMs) {
    return {{"applicationName", "PovaDesktop"}, {"appVersion", "1.2.0"},
            {"kavoServer", base + "/content/info/standard"}, {"userAgent", "connector-road"},
            {"kavoRetryCount", 0}, {"kavoRetryInterval", 10}, {"kavoConnectionTimeout", 1000},
            {"contentlinkLogLevel", 0}, {"connectorWaitMarginMs", marginMs}};
  }

  // The order matters: the folders and environment variables come first because the data, cache
  // and log paths depend on them, then the server, then the settings that carry its address. A
  // failed ASSERT leaves this function early. The pointers start as null, so the teardown can
  // still delete them.
  static void SetUpTestSuite() {
    // The process id keeps test runs that go on at the same time out of each other's folders.
    folder = fs::temp_directory_path() / ("connector-road-" + std::to_string(::getpid()));
    fs::create_directories(folder / "data" / "Orvane");
    fs::create_directories(folder / "cache");
    const auto authority = testbed::services::TestAuthority::make(folder, "content");
    ASSERT_TRUE(authority);
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    // The stream is a temporary, so the file is closed and complete at the end of this statement.
    // It names the test authority's CA file, without which the server's certificate would come
    // from an unknown issuer.
    std::ofstream(folder / "data" / "Orvane" / "platform.json") << json{{"caFile", authority->caFile}}.dump();
    service = new ServiceProcess;
    ASSERT_TRUE(service->start(testbed::services::simservicesProgram(),
                               {"--port", "0", "--tls", authority->certFile, authority->keyFile}));
    // The server was started with port 0, which leaves the choice of a free port to the system.
    // The ready line is the port it got, and nothing can build an address before it has been read.
    base = "https://127.0.0.1:" + service->readyLine();
    InitSettings::getInstance().load(settings(30000).dump());
    orvane::workshelf::PovaLocale::getInstance().initializeFrom("ja", "JP", "65001", "");
    const char* build = std::getenv("ORVANE_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    libraries = new orvane::workshelf::connect::ScopedLibraryFolder(std::string(build) + "/lib");
    auto& logger = orvane::workshelf::NativeLogger::getInstance();
    logger.setLogFolder(orvane::workshelf::getDataRootDirectory(), &orvane::workshelf::util::LoggerHelper::getInstance());
    // Logging goes to a daily file from here on, so the commands of the tests leave a log that the
    // credentials test can search.
    logger.setup("Workshelf", 0, orvane::workshelf::NativeLogger::kDailyFile, "connector");
  }

  // The logger is taken off its daily file before the folder is deleted, as the log lies below it.
  // The error code keeps a failed removal from throwing out of the teardown.
  static void TearDownTestSuite() {
    orvane::workshelf::NativeLogger::getInstance().setup("Workshelf", 0, 0, nullptr);
    delete libraries;
    delete service;
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  static fs::path downloads() { return orvane::workshelf::getDownloadDirectory(); }
};

// First of the suite: nothing is initialised yet.
TEST_F(ConnectorRoad, BeforeNetworkInitializeEveryContentCommandAnswersNotInitialized) {
  const std::vector<std::pair<std::string, json>> commands = {
      {"getKavoTemplateList", {{"typeList", "template"}, {"lastUpdate", 0}}},
      {"downloadTemplateThumbnails", {{"thumbnails", json::array()}}},
      {"getNoticeFeed", {{"lastUpdate", 0}}},
      {"getKavoPickupContents", {{"lastUpdate", 0}}},
      {"downloadTemplate", {{"url", base + "/content/packages/a.pkg"}}},
      {"cancelDownloadTemplate", json::object()},
      {"getHttpContent", {{"url", base + "/content/thumbs/a.png"}}},
  };
  // The parameters are well formed, so the answer can only come from the missing initialisation
  // and not from a complaint about the input.
  for (const auto& [command, params] : commands) EXPECT_EQ(run(command, params), kContentNotInitialized) << command;
  for (const char* command : {"getCloudServiceList", "getCloudDataList", "getCloudContent", "getUserId",
                              "cancelGetCloudContent", "logoutCloudService", "authorizeCloudService",
                              "getFilePickerUrl"})
    EXPECT_EQ(run(command), kCloudNotInitialized) << command;
  // This command has no error answer before initialisation: it gives an empty list, which the next
  // test sees filled.
  EXPECT_EQ(run("getAllTypeContentDownload"), "{\"list_type_content\":[]}");
}

TEST_F(ConnectorRoad, NetworkInitializeThenListsAndKinds) {
  // No cloud service stands in here: the cloud unit fails and keeps its code.
  const std::string started = run("networkInitialize");
  // A search with rfind at position 0 is a test for a prefix. The prefix stops after 9999 because
  // the digits that follow depend on how the cloud unit failed.
  EXPECT_EQ(started.rfind("{ \"needsProxyAuth\" : false, \"kavo\" : true, \"nimbo\" : false, "
                          "\"nimboInitializingErrorCode\" : 9999", 0), 0u) << started;
  // Being above 99990000 shows that a detail follows the 9999: the bare 9999 fails here, and so
  // does 99990000 with an empty detail.
  EXPECT_GT(json::parse(started)["nimboInitializingErrorCode"].get<int64_t>(), 99990000) << started;
  // A failed cloud unit must not hold back the content unit, and its commands go on answering as
  // they did before initialisation.
  for (const char* command : {"getCloudServiceList", "getCloudDataList", "getCloudContent", "getUserId",
                              "cancelGetCloudContent", "logoutCloudService", "authorizeCloudService",
                              "getFilePickerUrl"})
    EXPECT_EQ(run(command), kCloudNotInitialized) << command;
  EXPECT_EQ(run("getAllTypeContentDownload"),
            "{\"list_type_content\":[\"template\",\"stamp\",\"frame\",\"broken\",\"cut\",\"undated\"]}");

  // 2^32 + 1 reaches the connector as 1: older than the list, so it comes.
  const json list = json::parse(run("getKavoTemplateList", {{"typeList", "template"}, {"lastUpdate", 4294967297LL}}));
  ASSERT_TRUE(list.contains("content_list")) << list;
  EXPECT_TRUE(list["lastUpdate"].is_number_integer());
  // An ASSERT, because the name check at the end of this test reads entry 0.
  ASSERT_FALSE(list["content_list"].empty());
  for (const json& entry : list["content_list"]) {
    EXPECT_TRUE(entry["content_name"].is_object());
    EXPECT_EQ(entry["content_type"], json({{"category", "template"}}));
    // The size may be a number or a string, and both forms count as right.
    EXPECT_TRUE(entry["content_size"] == json(12345) || entry["content_size"] == json("12345")) << entry;
    EXPECT_EQ(entry["photo_pastingcount"], 0);
  }
  // Cut at its NUL, the list type would name another list.
  const json nul = json::parse(
      run("getKavoTemplateList", {{"typeList", std::string("tem\0plate", 9)}, {"lastUpdate", 0}}));
  // The length 9 is given so that the string keeps its NUL; built from the bare literal it would
  // end after "tem". The command has to refuse such a type with the content base code.
  EXPECT_EQ(nul.value("errorCode", ""), "10210000") << nul;
  // A name holding quotes and a backslash arrives as written.
  const std::string en = list["content_list"][0]["content_name"]["en"];
  EXPECT_EQ(list["content_list"][0]["content_name"]["ja"], en + " \"quoted\" \\ name");
}

TEST_F(ConnectorRoad, DownloadsKeepSafeNamesInsideTheDownloadFolder) {
  // Each test that needs the network initialises it itself, so it doesn't lean on an earlier test.
  // Repeated initialisation must therefore work.
  ASSERT_EQ(json::parse(run("networkInitialize"))["kavo"], true);
  const std::string package = testbed::services::contentBytes("template-all.pkg");
  const json first = json::parse(run("downloadTemplate", {{"url", base + "/content/packages/template-all.pkg"}}));
  ASSERT_TRUE(first.contains("path")) << first;
  EXPECT_EQ(fs::path(first["path"].get<std::string>()).filename(), "template-all.pkg");
  EXPECT_EQ(fileText(first["path"].get<std::string>()), package);
  // The same last name from another address is another file.
  const json second =
      json::parse(run("downloadTemplate", {{"url", base + "/content/packages/template-all.pkg?copy=2"}}));
  ASSERT_TRUE(second.contains("path")) << second;
  // The two addresses differ only in their query. The first file is read again afterwards to show
  // that the second download did not overwrite it.
  EXPECT_NE(first["path"], second["path"]);
  EXPECT_EQ(fileText(first["path"].get<std::string>()), package);

  // Hostile addresses: whatever each answers, it is JSON and nothing lands
  // outside the download folder, nor under a name that is not single.
  const fs::path outside = folder / "cache" / "pova";
  // The last parts here are dot names, an empty name, a query with a path in it, an encoded "../x"
  // and an encoded NUL, and one address is not a web address at all. Each could lead out of the
  // folder if it were used as a file name unchanged.
  const std::vector<std::string> hostile = {
      base + "/content/packages/..",          base + "/content/packages/.",
      base + "/content/packages/",            base + "/content/packages/a.pkg?name=../../x",
      base + "/content/packages/%2e%2e%2fx",  "file:///etc/passwd",
      base + "/content/packages/a%00b.pkg",
  };
  for (const std::string& url : hostile) {
    const json answer = json::parse(run("downloadTemplate", {{"url", url}}));
    if (answer.contains("path")) {
      const fs::path path = answer["path"].get<std::string>();
      // A download lies exactly two levels down, as download folder, one folder, file name. A name
      // with a separator in it would change that depth.
      EXPECT_EQ(path.parent_path().parent_path(), downloads()) << url;
      EXPECT_NE(path.filename(), "..");
    } else {
      EXPECT_TRUE(answer.contains("errorCode")) << url << " " << answer;
    }
  }
  // The paths are relative to the cache folder, so anything written beside the download folder
  // lacks the prefix and is reported by name.
  for (const std::string& name : filesBelow(outside))
    EXPECT_EQ(name.rfind("download/", 0), 0u) << name;
  // An error answer opens with a brace and a blank, which puts the quote of "errorCode" at index
  // 2. The check thus also shows that it is the first key.
  EXPECT_EQ(run("getHttpContent", {{"url", "file:///etc/passwd"}}).find("\"errorCode\""), 2u);
}

TEST_F(ConnectorRoad, FailedDownloadsLeaveNoFileAndAThumbnailFailureIsAnswered) {
  ASSERT_EQ(json::parse(run("networkInitialize"))["kavo"], true);
  // Earlier tests may have left their downloads here, so the listing is compared with this one
  // instead of being expected empty.
  const auto before = filesBelow(downloads());
  const json missing = json::parse(run("getHttpContent", {{"url", base + "/content/none/x.png"}}));
  EXPECT_TRUE(missing.contains("errorCode")) << missing;
  EXPECT_EQ(filesBelow(downloads()), before);
  // Here the transfer breaks off instead of being refused at the start, so a partly written file
  // would show in the listing.
  const json cut = json::parse(run("downloadTemplate", {{"url", base + "/content/packages/cutpack.pkg?cut=1"}}));
  EXPECT_TRUE(cut.contains("errorCode")) << cut;
  EXPECT_EQ(filesBelow(downloads()), before);

  const fs::path out = folder / "thumbs";
  fs::create_directories(out);
  // Four pairs in one call: the first and third can succeed, the second has no source and the
  // fourth has a NUL in its output path.
  const json pairs = {{"thumbnails",
                       {{{"thumbnailUrl", base + "/content/thumbs/one.png"}, {"outputPath", (out / "1.png").string()}},
                        {{"thumbnailUrl", base + "/content/none/two.png"}, {"outputPath", (out / "2.png").string()}},
                        {{"thumbnailUrl", base + "/content/thumbs/three.png"}, {"outputPath", (out / "3.png").string()}},
                        // Cut at its NUL, the path would name another file.
                        {{"thumbnailUrl", base + "/content/thumbs/one.png"},
                         {"outputPath", (out / "4").string() + std::string(1, '\0') + ".png"}}}}};
  const json answer = json::parse(run("downloadTemplateThumbnails", pairs));
  EXPECT_TRUE(answer.contains("errorCode")) << answer;
  // One failed pair makes the whole answer an error, yet the others are still fetched: 3.png comes
  // after the failing 2.png and must be complete.
  EXPECT_TRUE(fs::exists(out / "1.png"));
  EXPECT_FALSE(fs::exists(out / "2.png"));
  EXPECT_EQ(fileText(out / "3.png"), testbed::services::contentBytes("three.png", 6000));
  EXPECT_FALSE(fs::exists(out / "4"));
}

// A package that trickles: the command answers within its bound, and a work
// command waiting on the same lock is held no longer than that.
TEST_F(ConnectorRoad, AStalledDownloadEndsAtTheBoundAndTheNextCommandRuns) {
  ASSERT_EQ(json::parse(run("networkInitialize"))["kavo"], true);
  // The margin drops from 30000 to 200 ms only after initialisation, so just the commands below
  // run under the short bound of 1210 ms.
  InitSettings::getInstance().load(settings(200).dump());
  const auto start = std::chrono::steady_clock::now();
  std::string answer;
  std::thread slow([&] {
    answer = run("downloadTemplate", {{"url", base + "/content/packages/slowpack.pkg?pausems=2000"}});
  });
  // Gives the download time to start and take the lock first, so that the next command really has
  // to wait for it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string works = run("getSaveWorkList");
  const auto worksDone = std::chrono::steady_clock::now() - start;
  slow.join();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // The long margin is put back before the first check, so no outcome of the checks can leave
  // later tests with the short one. The join above comes first, because the download reads these
  // settings and writes `answer`.
  InitSettings::getInstance().load(settings(30000).dump());
  EXPECT_TRUE(json::parse(answer).contains("errorCode")) << answer;
  // The bound is (0 + 1) * (1000 + 10) + 200 ms.
  EXPECT_LT(elapsed, std::chrono::milliseconds(5000));
  // The limit is far above the 1210 ms bound to allow for a slow machine. The time counts from the
  // start of the download, so it includes the 50 ms sleep.
  EXPECT_LT(worksDone, std::chrono::milliseconds(5000));
  EXPECT_FALSE(works.empty());
  // After a call was given up, the connector must still serve the next one.
  const json list = json::parse(run("getKavoTemplateList", {{"typeList", "template"}, {"lastUpdate", 0}}));
  EXPECT_TRUE(list.contains("content_list")) << list;
}

// A package that comes in parts keeps its call alive however long it takes
// in all: the bound runs from the client's last sign of progress. Time is
// virtual here, moved on by 0.6 bounds each time the call's bound has moved.
TEST_F(ConnectorRoad, ADownloadThatMovesIsNeverCut) {
  ASSERT_EQ(json::parse(run("networkInitialize"))["kavo"], true);
  using orvane::workshelf::connect::VirtualWaitClock;
  VirtualWaitClock clock;
  // Declared after `clock`, so it is destroyed first and the commands never hold a clock that is
  // already gone.
  orvane::workshelf::connect::ScopedWaitClock scoped(clock);
  // The same retry count, interval and timeout as in settings().
  const int64_t bound = orvane::workshelf::connect::waitBound(0, 10, 1000);
  std::atomic<bool> ended{false};
  std::string answer;
  std::thread download([&] {
    // `ended` is set before the observers are woken. The other way round, the loop could wake,
    // find it still false and go back to waiting for a deadline that never comes.
    answer = run("downloadTemplate", {{"url", base + "/content/packages/slowpack.pkg?pausems=30"}});
    ended = true;
    clock.wakeObservers();
  });
  for (int64_t seen = -1;;) {
    // Returns once the deadline has moved past `seen` or the download has ended. Starting from -1
    // makes the first deadline count as a move.
    seen = clock.awaitDeadlineAfter(seen, [&] { return ended.load(); });
    if (ended) break;
    // A step of 0.6 bounds is too short to reach a deadline that has just moved, but two steps
    // make 1.2 bounds. A deadline fixed at the start would therefore cut the download at the
    // second step.
    clock.advance(bound * 6 / 10);
  }
  download.join();
  const json got = json::parse(answer);
  ASSERT_TRUE(got.contains("path")) << got;
  EXPECT_EQ(fileText(got["path"].get<std::string>()), testbed::services::contentBytes("slowpack.pkg"));
  // Shows that the case was really met: a download that fitted into one bound would prove nothing
  // about the moving deadline.
  EXPECT_GT(clock.now(), bound);
}

// An initialisation on one thread while lists come on another: each
// command gets its own answer.
TEST_F(ConnectorRoad, ListsBesideNetworkInitializeGetTheirOwnAnswers) {
  ASSERT_EQ(json::parse(run("networkInitialize"))["kavo"], true);
  constexpr int kRounds = 4;
  // Each list is filled by one thread only, and `started` is read after the join, so neither needs
  // a lock.
  std::vector<std::string> started, lists;
  std::thread initializer([&] {
    for (int i = 0; i < kRounds; ++i) started.push_back(run("networkInitialize"));
  });
  for (int i = 0; i < kRounds; ++i)
    lists.push_back(run("getKavoTemplateList", {{"typeList", "template"}, {"lastUpdate", 0}}));
  initializer.join();
  // Each kind of answer is known by its own key, so an answer handed to the wrong command fails in
  // one of these two loops.
  for (const std::string& answer : started) EXPECT_EQ(json::parse(answer)["kavo"], true) << answer;
  for (const std::string& answer : lists) EXPECT_TRUE(json::parse(answer).contains("content_list")) << answer;
}

TEST_F(ConnectorRoad, ProxyCredentialsAreSealedAndNeverLogged) {
  EXPECT_EQ(run("saveProxyPassword", {{"name", "proxy-user"}, {"password", kProxyPassword}}), "{}");
  const std::string preferences =
      fileText(fs::path(orvane::workshelf::getDataRootDirectory()) / "Preferences" / "preference.json");
  // The user name is sealed as well as the password, so neither may be readable in the
  // preferences.
  EXPECT_EQ(preferences.find("proxy-user"), std::string::npos);
  EXPECT_EQ(preferences.find("93x"), std::string::npos);
  const std::string key = orvane::workshelf::connect::installationKeyPath();
  struct stat info{};
  ASSERT_EQ(::stat(key.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions. 0600 lets only the owner read or
  // write the key.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Saved twice, the same password is sealed differently.
  const std::string firstSeal = json::parse(preferences)["proxyPassword"];
  EXPECT_EQ(run("saveProxyPassword", {{"name", "proxy-user"}, {"password", kProxyPassword}}), "{}");
  const std::string again =
      fileText(fs::path(orvane::workshelf::getDataRootDirectory()) / "Preferences" / "preference.json");
  // Equal seals would tell a reader of the file that the password had not changed.
  EXPECT_NE(json::parse(again)["proxyPassword"], firstSeal);

  // The pair answered is the one loaded at the last initialisation.
  run("networkInitialize");
  const json pair = json::parse(run("getProxyPassword"));
  EXPECT_EQ(pair, json({{"name", "proxy-user"}, {"password", kProxyPassword}}));

  // The logger lets go of the daily file before the logs are searched; it is set up again below
  // for the tests that follow.
  orvane::workshelf::NativeLogger::getInstance().setup("Workshelf", 0, 0, nullptr);
  for (const std::string& name : filesBelow(fs::path(orvane::workshelf::getDataRootDirectory()) / "logs"))
    EXPECT_EQ(fileText(fs::path(orvane::workshelf::getDataRootDirectory()) / "logs" / name).find("93x"),
              std::string::npos)
        << name;
  auto& logger = orvane::workshelf::NativeLogger::getInstance();
  logger.setup("Workshelf", 0, orvane::workshelf::NativeLogger::kDailyFile, "connector");
  // Empty credentials replace the test's pair, so later initialisations don't load it.
  EXPECT_TRUE(orvane::workshelf::connect::storeProxyCredentials("", ""));
}

// Hits from several commands at once go through one tracker under one lock.
TEST_F(ConnectorRoad, AnalyticsCommandsAnswerEmptyWithAndWithoutConsent) {
  EXPECT_EQ(run("sendGA", {{"type", "screen"}, {"screenName", "Top"}}), "{}");
  // Consent takes two preferences: usage research allowed and collection not stopped. The hit
  // above was sent before either was set here.
  ASSERT_EQ(run("setPreferences", {{"key", "canResearchUsageStatus"}, {"value", "true"}}), "{}");
  ASSERT_EQ(run("setPreferences", {{"key", "stopCollect"}, {"value", "false"}}), "{}");
  std::vector<std::thread> senders;
  // `i` is captured by value because the loop changes it while the threads run. Eight hits come
  // from four threads.
  for (int i = 0; i < 4; ++i)
    senders.emplace_back([i] {
      EXPECT_EQ(run("sendGA", {{"type", "event"}, {"name", "tap"}, {"count", i}, {"first", i == 0}}), "{}");
      EXPECT_EQ(run("sendGA", {{"type", "screen"}, {"screenName", "Top"}}), "{}");
    });
  for (std::thread& t : senders) t.join();
  // Text that isn't JSON gets the same empty answer, so a caller never has to handle an error from
  // this command.
  EXPECT_EQ(run("sendGA", "not json"), "{}");
  EXPECT_EQ(run("removeCollectedGAData"), "{}");
  // Withdraws the consent given above, for the last hit and for whatever runs later.
  ASSERT_EQ(run("setPreferences", {{"key", "stopCollect"}, {"value", "true"}}), "{}");
  EXPECT_EQ(run("sendGA", {{"type", "screen"}, {"screenName", "Top"}}), "{}");
}

TEST(SafeNames, ServerNamesBecomeSingleNamesInsideTheirFolder) {
  using orvane::workshelf::connect::safeSingleName;
  using orvane::workshelf::connect::safeUrlFileName;
  const std::vector<std::pair<std::string, std::string>> names = {
      {"photo.jpg", "photo.jpg"}, {"", ""}, {".", ""}, {"..", ""},
      {"../../.config/autostart/x.desktop", "..%2F..%2F.config%2Fautostart%2Fx.desktop"},
      {"a b", "a%20b"}, {std::string("a\0b", 3), "a%00b"},
  };
  // A separator, a blank or a NUL is percent-encoded so that the result stays one name. Names of
  // dots alone become empty, while dots within a longer name are kept.
  for (const auto& [in, out] : names) EXPECT_EQ(safeSingleName(in), out) << in;
  const std::vector<std::pair<std::string, std::string>> urls = {
      {"https://h/p/t.pkg", "t.pkg"}, {"https://h/p/t.pkg?a=/../../b", "t.pkg"}, {"https://h/p/", ""},
      {"https://h/p/..", ""}, {"https://h/p/.?x", ""}, {"https://h/p/t.pkg#frag", "t.pkg"},
  };
  // The query and fragment go before the last part is taken: "t.pkg?a=/../../b" gives "t.pkg",
  // where a plain search for the last slash would give "b". What remains follows the rule for dot
  // names, so ".?x" is empty.
  for (const auto& [in, out] : urls) EXPECT_EQ(safeUrlFileName(in), out) << in;
  const fs::path dir = fs::temp_directory_path() / ("safe-names-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  EXPECT_EQ(orvane::workshelf::connect::pathInside(dir.string(), "x"), (dir / "x").string());
  // An empty result means the name was refused, so callers must test for it before they open the
  // path.
  EXPECT_EQ(orvane::workshelf::connect::pathInside(dir.string(), ".."), "");
  EXPECT_EQ(orvane::workshelf::connect::pathInside(dir.string(), "a/b"), "");
  using orvane::workshelf::connect::isWebAddress;
  EXPECT_TRUE(isWebAddress("https://h/t.pkg"));
  // The length 16 counts the eleven characters before the NUL, the NUL itself and ".pkg". Without
  // it the string would end early and pass as a valid address.
  EXPECT_FALSE(isWebAddress(std::string("https://h/t\0.pkg", 16)));
  EXPECT_FALSE(isWebAddress("file:///etc/passwd"));
  fs::remove_all(dir);
}

TEST(ConnectorAnswers, ErrorAnswersAreJsonWhateverTheMessageHolds) {
  using orvane::workshelf::connect::errorAnswer;
  // The code in the answer is the sum of base and detail: 10220000 + 1003 = 10221003.
  EXPECT_EQ(errorAnswer(10220000, 1003, "Bad"), "{ \"errorCode\" : \"10221003\", \"errorMessage\" : \"Bad\" }");
  for (const std::string message : {"\", \"errorCode\" : \"0", "line\nbreak \\ \x01", "\xff\xfe not utf-8"}) {
    const json parsed = json::parse(errorAnswer(10210000, 1098, message));
    // The first message tries to close its string and add a second errorCode of 0. The parser
    // keeps the last of two equal keys, so the size would still be 2 and it is this comparison
    // that would fail.
    EXPECT_EQ(parsed["errorCode"], "10211098");
    EXPECT_EQ(parsed.size(), 2u);
  }
}

}  // namespace

namespace {

using orvane::workshelf::connect::CloudConnect;

TEST(CloudConnectRules, ServicesByWindowsVersion) {
  struct Case {
    const char* customData;
    const char* os;
    bool shown;
  };
  // An entry of "w" and a number is the lowest Windows version that shows the service. Windows 8
  // reports 6.2 and 8.1 reports 6.3, so "w8" is shown on 6.2 and "w8.1" is not. Without such an
  // entry, or with a number that is missing, unreadable or too large for a double, the service is
  // shown.
  const Case cases[] = {
      {"w10", "6.3", false}, {"w10", "10.0", true}, {"w", "6.1", true},       {"x1,y2", "6.1", true},
      {"a,w8,b", "6.2", true}, {"w8.1", "6.2", false}, {"wabc", "6.1", true}, {"w1e999", "10.0", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CloudConnect::filterServicesByOS(c.customData, c.os), c.shown) << c.customData << " on " << c.os;
}

TEST(CloudConnectRules, ExtensionsByMimeType) {
  // Despite its name the function takes a MIME type and gives the file extension, with its dot. An
  // unknown or empty type gives an empty string.
  const std::pair<const char*, const char*> cases[] = {
      {"image/jpeg", ".jpg"}, {"image/png", ".png"}, {"x-pova-extension/qb", ".povaa"},
      {"x-pova-extension/povaeditor", ".povaeditor"}, {"x-pova-extension/povaplus", ".povaplus"},
      {"image/gif", ""}, {"", ""},
  };
  for (const auto& [mime, ext] : cases) EXPECT_EQ(CloudConnect::getMimeType(mime), ext) << mime;
}

TEST(CloudConnectRules, TheCacheForgetsTheOldestKeyPastItsCapacity) {
  orvane::workshelf::connect::CloudContentCache cache;
  // Fills the cache exactly to its capacity, so nothing has been dropped yet and key0 is the
  // oldest.
  for (size_t i = 0; i < orvane::workshelf::connect::CloudContentCache::kCapacity; ++i)
    cache.insert("key" + std::to_string(i), "name" + std::to_string(i));
  cache.insert("key0", "again");  // a known key keeps its place in the order
  EXPECT_EQ(cache.find("key0"), "again");
  cache.insert("one more", "x");
  // The oldest is judged by first insertion and not by last use: key0 goes although it was just
  // written and read. Only one key is dropped, so key1 stays, and a missing key is answered with
  // an empty string.
  EXPECT_EQ(cache.find("key0"), "");
  EXPECT_EQ(cache.find("key1"), "name1");
  EXPECT_EQ(cache.find("one more"), "x");
}

}  // namespace
