// The commands that reach the network clients through the connectors. Each
// answers the connector's text unchanged; the connectors bound every wait.
#include <vector>

#include "workshelf/base/JsonNode.h"
#include "workshelf/base/NativeLogger.h"
#include "workshelf/commands/PovaDesktop.h"
#include "workshelf/connect/CloudConnect.h"
#include "workshelf/connect/KavoConnect.h"
#include "workshelf/connect/PovaGoogleAnalytics.h"

namespace orvane::workshelf {

using connect::CloudConnect;
using connect::KavoConnect;
using connect::PovaGoogleAnalytics;

namespace {
constexpr char kSource[] = "PovaDesktop.cpp";
// Added to the cloud connector's last error to form the reported code: an error of 7 is reported
// as 99990007, and 0 as 99990000.
constexpr int kNimboCodeBase = 99990000;

// The 64-bit parameter's low 32 bits, as the connectors take them.
int32_t low32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// This overload lets a command read further keys from a node it has already parsed; the one taking
// text is for commands that need nothing else. The time stays 0 when the key gives no value.
int64_t lastUpdateOf(JsonNode& node) {
  int64_t lastUpdate = 0;
  node.getInt64(lastUpdate, "lastUpdate");
  return lastUpdate;
}
int64_t lastUpdateOf(const std::string& params) {
  JsonNode node(params);
  return lastUpdateOf(node);
}

std::string urlOf(const std::string& params) {
  JsonNode node(params);
  std::string url;
  node.getString(url, "url");
  return url;
}
}  // namespace

// Initializes both connectors, the second one even when the first has failed. From either, 1 means
// ready and -1 means the proxy wants credentials; any other value leaves its flags false. One -1
// is enough to set needsProxyAuth, so that flag can be true while the other service is ready.
std::string PovaDesktop::networkInitialize(const std::string&) {
  WS_LOG(kSource, 1, "PovaDesktop::networkInitialize");
  bool needsProxyAuth = false, kavo = false, nimbo = false;
  const int content = KavoConnect::getInstance().Initialize();
  if (content == -1) needsProxyAuth = true;
  if (content == 1) kavo = true;
  const int cloud = CloudConnect::getInstance().Initialize();
  if (cloud == -1) needsProxyAuth = true;
  if (cloud == 1) nimbo = true;
  // Read after Initialize so that it belongs to this attempt. The code is part of the answer even
  // when the cloud service is ready.
  const int cloudError = CloudConnect::getInstance().lastInitializationError();
  WS_LOG(kSource, 3, "PovaDesktop::networkInitialize result. kavo=%s, nimbo=%s \n", kavo ? "true" : "false",
         nimbo ? "true" : "false");
  auto flag = [](bool value) { return value ? "true" : "false"; };
  // The flags are written as bare JSON booleans. With results 1 and -1 and a cloud error of 7, the
  // answer has needsProxyAuth true, kavo true, nimbo false and the code 99990007.
  return std::string("{ \"needsProxyAuth\" : ") + flag(needsProxyAuth) + ", \"kavo\" : " + flag(kavo) +
         ", \"nimbo\" : " + flag(nimbo) + ", \"nimboInitializingErrorCode\" : " +
         std::to_string(kNimboCodeBase + cloudError) + "}";
}

std::string PovaDesktop::getKavoTemplateList(const std::string& params) {
  logArg(__LINE__, "getKavoTemplateList", params);
  JsonNode node(params);
  std::string typeList;
  node.getString(typeList, "typeList");
  // Only the low 32 bits of lastUpdate are passed on: 4294967297 arrives as 1, and 2147483648 as
  // -2147483648.
  return KavoConnect::getInstance().getKavoTemplateList(typeList, low32(lastUpdateOf(node)));
}

std::string PovaDesktop::getAllTypeContentDownload(const std::string&) {
  return KavoConnect::getInstance().getAllTypeContentDownload();
}

// Builds one pair for each thumbnail object, in the order given. A missing key leaves an empty
// string in the pair, and the item is still handed over.
std::string PovaDesktop::downloadTemplateThumbnails(const std::string& params) {
  logArg(__LINE__, "downloadTemplateThumbnails", params);
  JsonNode node(params);
  std::vector<JsonNode> items;
  node.getObjectArray(items, "thumbnails");
  std::vector<std::pair<std::string, std::string>> pairs;
  for (JsonNode& item : items) {
    std::string url, path;
    item.getString(url, "thumbnailUrl");
    item.getString(path, "outputPath");
    // The output path comes first and the URL second, the reverse of the order in which they are
    // read. Both are strings, so the compiler would not notice a swap.
    pairs.emplace_back(path, url);
  }
  return KavoConnect::getInstance().downloadTemplateThumbnails(pairs);
}

std::string PovaDesktop::getNoticeFeed(const std::string& params) {
  logArg(__LINE__, "getNoticeFeed", params);
  return KavoConnect::getInstance().getNoticeFeed(low32(lastUpdateOf(params)));
}

std::string PovaDesktop::getKavoPickupContents(const std::string& params) {
  logArg(__LINE__, "getKavoPickupContents", params);
  return KavoConnect::getInstance().getKavoPickupContents(low32(lastUpdateOf(params)));
}

std::string PovaDesktop::downloadTemplate(const std::string& params) {
  logArg(__LINE__, "downloadTemplate", params);
  return KavoConnect::getInstance().downloadTemplate(urlOf(params));
}

// The parameters are only logged. The connector is not told which download to cancel.
std::string PovaDesktop::cancelDownloadTemplate(const std::string& params) {
  logArg(__LINE__, "cancelDownloadTemplate", params);
  return KavoConnect::getInstance().cancelDownloadTemplate();
}

std::string PovaDesktop::getHttpContent(const std::string& params) {
  logArg(__LINE__, "getHttpContent", params);
  return KavoConnect::getInstance().getHttpContent(urlOf(params));
}

// Logged without its parameters: they hold the password.
std::string PovaDesktop::saveProxyPassword(const std::string& params) {
  WS_LOG(kSource, 2, "PovaDesktop::saveProxyPassword.");
  JsonNode node(params);
  std::string name, password;
  node.getString(name, "name");
  node.getString(password, "password");
  return KavoConnect::getInstance().saveProxyCredentials(name, password);
}

// Ignores its parameters and logs a fixed text, so the credentials in the answer are not written
// to the log here.
std::string PovaDesktop::getProxyPassword(const std::string&) {
  WS_LOG(kSource, 2, "PovaDesktop::getProxyPassword");
  return KavoConnect::getInstance().getProxyCredentials();
}

namespace {
// Gives "" when the key yields no text, so the cloud commands below pass a missing parameter on as
// an empty string and leave the decision to the connector.
std::string textOf(JsonNode& node, const char* key) {
  std::string value;
  node.getString(value, key);
  return value;
}
}  // namespace

std::string PovaDesktop::getCloudServiceList(const std::string&) {
  WS_LOG(kSource, 2, "PovaDesktop::getCloudServiceList");
  return CloudConnect::getInstance().getCloudServiceList();
}

std::string PovaDesktop::authorizeCloudService(const std::string& params) {
  logArg(__LINE__, "authorizeCloudService", params);
  JsonNode node(params);
  return CloudConnect::getInstance().authorizeCloudService(textOf(node, "service"), textOf(node, "redirectURL"));
}

std::string PovaDesktop::getCloudDataList(const std::string& params) {
  logArg(__LINE__, "getCloudDataList", params);
  JsonNode node(params);
  // Page and data type both start at 0, which is what the connector receives when they are
  // missing.
  int pageNo = 0, dataType = 0;
  node.getInt(pageNo, "pageNo");
  node.getInt(dataType, "dataType");
  return CloudConnect::getInstance().getCloudDataList(textOf(node, "service"), textOf(node, "entryId"), pageNo,
                                                      dataType);
}

std::string PovaDesktop::getCloudContent(const std::string& params) {
  logArg(__LINE__, "getCloudContent", params);
  JsonNode node(params);
  int64_t datetime = 0;
  node.getInt64(datetime, "datetime");
  // The connector takes the time as a 32-bit number: its low 32 bits.
  return CloudConnect::getInstance().getCloudContent(textOf(node, "service"), textOf(node, "entryId"),
                                                     static_cast<int32_t>(datetime),
                                                     textOf(node, "mimeType"));
}

// Like cancelDownloadTemplate, this names no particular transfer: the parameters go to the log and
// the connector gets a plain cancel.
std::string PovaDesktop::cancelGetCloudContent(const std::string& params) {
  logArg(__LINE__, "cancelGetCloudContent", params);
  return CloudConnect::getInstance().cancel();
}

std::string PovaDesktop::getFilePickerUrl(const std::string& params) {
  logArg(__LINE__, "getFilePickerUrl", params);
  JsonNode node(params);
  // The item count is read and passed as text, unlike pageNo and dataType in getCloudDataList,
  // which are numbers.
  return CloudConnect::getInstance().getFilePickerUrl(textOf(node, "service"), textOf(node, "maxItemCount"));
}

std::string PovaDesktop::logoutCloudService(const std::string& params) {
  logArg(__LINE__, "logoutCloudService", params);
  JsonNode node(params);
  return CloudConnect::getInstance().logoutCloudService(textOf(node, "service"));
}

std::string PovaDesktop::getUserId(const std::string& params) {
  logArg(__LINE__, "getUserId", params);
  JsonNode node(params);
  return CloudConnect::getInstance().GetUserId(textOf(node, "service"));
}

// Sending statistics must not make a command fail: a standard exception is logged and the answer
// is "{}" either way, so the caller cannot tell from it whether the data was sent. The parameters
// go on as the raw text, not parsed here.
std::string PovaDesktop::sendGA(const std::string& params) {
  logArg(__LINE__, "sendGA", params);
  try {
    PovaGoogleAnalytics::getInstance().send(params);
  } catch (const std::exception& e) {
    WS_LOG(kSource, 5, "PovaDesktop::sendGA failed. %s", e.what());
  }
  return "{}";
}

std::string PovaDesktop::removeCollectedGAData(const std::string&) {
  WS_LOG(kSource, 2, "PovaDesktop::removeCollectedGAData");
  // Handled as in sendGA: a failed removal shows up in the log only, and the answer stays "{}".
  try {
    PovaGoogleAnalytics::getInstance().removeCollectedData();
  } catch (const std::exception& e) {
    WS_LOG(kSource, 5, "PovaDesktop::removeCollectedGAData failed. %s", e.what());
  }
  return "{}";
}

}  // namespace orvane::workshelf
