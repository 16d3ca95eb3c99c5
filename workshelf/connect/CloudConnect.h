#pragma once
// The data manager's unit for the cloud storage client libcloudlink.so, in
// the content unit's pattern: bound at run time, each request a blocking
// call with a bound, answers built with the JSON serializer.
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

namespace orvane::workshelf::connect {

// Local base names of downloaded entries whose ids are too long for a file
// name: at most 1000 keys, the oldest forgotten first.
class CloudContentCache {
 public:
  static constexpr size_t kCapacity = 1000;
  std::string find(const std::string& key) const;
  void insert(const std::string& key, const std::string& name);

 private:
  std::list<std::string> order_;
  std::unordered_map<std::string, std::string> names_;
};

class CloudConnect {
 public:
  static constexpr int kErrorBase = 10220000;
  static const char* const kNotInitializedText;

  static CloudConnect& getInstance();

  // 1 initialised, -1 the proxy asked for credentials, 0 any other failure.
  int Initialize();
  // 0 until an initialisation failed; then its code.
  int lastInitializationError() const;

  std::string getCloudServiceList();
  std::string authorizeCloudService(const std::string& serviceId, const std::string& redirectUrl);
  std::string getCloudDataList(const std::string& serviceId, const std::string& entryId, int page, int dataType);
  std::string getCloudContent(const std::string& serviceId, const std::string& entryId, int32_t datetime,
                              const std::string& mimeType);
  std::string cancel();
  std::string getFilePickerUrl(const std::string& serviceId, const std::string& maxItemCount);
  std::string logoutCloudService(const std::string& serviceId);
  std::string GetUserId(const std::string& serviceId);

  // True when a service whose customData names a lowest Windows version
  // ("w<version>") may be shown on a system of the version text `os`.
  static bool filterServicesByOS(const std::string& customData, const std::string& os);
  // The file extension of a downloaded entry's MIME type.
  static std::string getMimeType(const std::string& mimeType);

  struct State;
  CloudConnect(const CloudConnect&) = delete;
  CloudConnect& operator=(const CloudConnect&) = delete;

 private:
  CloudConnect() = default;
  State& state() const;
};

}  // namespace orvane::workshelf::connect
