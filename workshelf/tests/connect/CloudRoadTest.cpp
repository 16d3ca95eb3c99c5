// The data manager's cloud commands through the cloud connector and the
// cloud client to the stand-in account and cloud-storage services over HTTPS
// (one server for the suite): the device is registered on the first
// networkInitialize under the application's identifier, then services, a folder page, a photo brought down into
// the cloud folder, the user and the logout.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "cloudlink/tests/road/RoadServices.h"
#include "platform/crypto/SealedText.h"
#include "testbed/services/RecordedRequests.h"
#include "testbed/services/ServiceProcess.h"
#include "testbed/services/TestAuthority.h"
#include "workshelf/base/AppFolders.h"
#include "workshelf/base/InitSettings.h"
#include "workshelf/base/PovaLocale.h"
#include "workshelf/connect/ConnectorCall.h"
#include "workshelf/tests/connect/RoadSuite.h"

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
    const json settings = {{"applicationName", "PovaDesktop"}, {"appVersion", "1.2.0"},
                           {"userAgent", "cloud-road"}, {"kavoServer", base + "/content/info/standard"},
                           {"kavoRetryCount", 0}, {"kavoConnectionTimeout", 2000},
                           {"kelpAuthRegistrationServerUrl", base}, {"kelpAuthTokenServerUrl", base},
                           {"nimboServerUrl", base + "/cloud"},
                           {"nimboRetryCount", 0}, {"nimboRetryInterval", 10}, {"nimboConnectionTimeout", 2000},
                           {"nimboPageCount", 2}, {"cloudlinkLogLevel", 0}, {"contentlinkLogLevel", 0}};
    InitSettings::getInstance().load(settings.dump());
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
  const json started = json::parse(run("networkInitialize"));
  EXPECT_EQ(started["nimbo"], true) << started;
  EXPECT_EQ(started["kavo"], true) << started;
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
  const json ask = {{"service", sid}, {"entryId", photoId}, {"datetime", 1767225600000LL}, {"mimeType", "image/jpeg"}};
  const json got = json::parse(run("getCloudContent", ask));
  ASSERT_TRUE(got.contains("path")) << got;
  const fs::path photo = got["path"].get<std::string>();
  EXPECT_EQ(photo.parent_path(), fs::path(orvane::workshelf::getCloudDataDirectory()));
  EXPECT_EQ(photo.extension(), ".jpg");
  EXPECT_EQ(fileText(photo), std::string(kPhoto, sizeof kPhoto - 1));
  EXPECT_EQ(got["originalUri"], photoId);
  EXPECT_FALSE(fs::exists(photo.string() + ".part"));
  const std::string data = "/cloud/data/" + photoId;
  const size_t downloads = testbed::services::recordedRequests(record, data).size();
  EXPECT_EQ(downloads, 1u);
  EXPECT_EQ(json::parse(run("getCloudContent", ask))["path"], got["path"]);
  EXPECT_EQ(testbed::services::recordedRequests(record, data).size(), downloads);

  const std::string user = run("getUserId", {{"service", sid}});
  EXPECT_EQ(user.find("errorCode"), std::string::npos) << user;
  const std::string logout = run("logoutCloudService", {{"service", sid}});
  EXPECT_EQ(logout.find("errorCode"), std::string::npos) << logout;
}

}  // namespace
