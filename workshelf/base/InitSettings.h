#pragma once
// The initialisation JSON, kept for the life of the process. Lookups never
// change the kept JSON, so any number of threads may read at once.
#include <shared_mutex>
#include <string>

#include "workshelf/base/JsonNode.h"

namespace orvane::workshelf {

class InitSettings {
 public:
  static InitSettings& getInstance();

  // A text that does not parse leaves an empty store. The three nativelog
  // members keep their values when a later text lacks them.
  void load(const std::string& text);
  // The JsonNode conversions; "" / 0 / false for an absent key or another kind.
  std::string getString(const char* key) const;
  int getInt(const char* key) const;
  bool has(const char* key) const;

  std::string docPath;
  std::string appBasePath;
  std::string appVersion;
  std::string applicationName;
  int level = 0;
  int channels = 0;
  std::string fileName;

 private:
  InitSettings() = default;
  const nlohmann::json* find(const char* key) const;

  mutable std::shared_mutex mutex_;
  JsonNode settings_;
};

}  // namespace orvane::workshelf
