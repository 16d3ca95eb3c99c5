#pragma once
// The data manager's unit for the content client libcontentlink.so: bound at
// run time, each request a blocking call with a bound, answers built with
// the JSON serializer. It also keeps the stored proxy credentials that both
// network clients use.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvane::workshelf::connect {

class KavoConnect {
 public:
  static constexpr int kErrorBase = 10210000;
  static const char* const kNotInitializedText;

  static KavoConnect& getInstance();

  // 1 initialised, -1 the proxy asked for credentials, 0 any other failure.
  int Initialize();
  bool isInitialized() const;

  std::string getKavoTemplateList(const std::string& listType, int32_t lastUpdate);
  std::string getAllTypeContentDownload();
  std::string downloadTemplateThumbnails(const std::vector<std::pair<std::string, std::string>>& pathAndUrl);
  std::string downloadTemplate(const std::string& url);
  std::string cancelDownloadTemplate();
  std::string getNoticeFeed(int32_t lastUpdate);
  std::string getKavoPickupContents(int32_t lastUpdate);
  std::string getHttpContent(const std::string& url);
  // For the cloud unit's icons: needs the library bound, not initialised;
  // given up when waitClock() reaches `deadline` (its milliseconds).
  bool downloadHttpContent(const std::string& url, const std::string& localPath, int64_t deadline);

  // The stored proxy credentials.
  std::string saveProxyCredentials(const std::string& userName, const std::string& password);
  void clearProxyCredentials();
  void loadProxyCredentials();
  std::string getProxyCredentials();
  // The pair loaded at the last initialisation, for the cloud unit.
  std::pair<std::string, std::string> proxyPair();

  // The unit's fields, kept out of this header.
  struct State;

  KavoConnect(const KavoConnect&) = delete;
  KavoConnect& operator=(const KavoConnect&) = delete;

 private:
  KavoConnect() = default;
  State& state();
};

}  // namespace orvane::workshelf::connect
