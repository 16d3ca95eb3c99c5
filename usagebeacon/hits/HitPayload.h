#pragma once
// One hit: its three parameter maps, written into the JSON body that is saved
// and posted; the process-unique stamp that names its file; the measurement
// id and api secret of its post (the secret never enters the body, file or log).
#include <cstdint>
#include <string>

#include "usagebeacon/base/UsageBeacon.h"

namespace usagebeacon {

using GoogleAnalytics::ParameterMap;

// A body of at most this many UTF-16 units is taken.
constexpr size_t kMaxBodyUnits = 133120;

class HitPayload {
 public:
  explicit HitPayload(std::u16string folderId);
  // For a hit read back from disk: the stamp is its file's name.
  HitPayload(std::u16string folderId, int64_t timestamp);
  virtual ~HitPayload() = default;

  bool makeJsonPayload();

  int64_t timestamp;
  std::u16string folderId;
  std::u16string _jsonPayload;
  std::u16string measurementId;
  std::u16string apiSecret;
  ParameterMap commonParameters;
  ParameterMap userProperties;
  ParameterMap eventParameters;
  // Posts tried for this hit in this process.
  int attempts = 0;
};

// Nanoseconds since 1970, never the same twice in the process.
int64_t uniqueTimestamp();

// The writers of the body's three groups; each answers false (with its log
// line) for a hit that breaks a limit of the protocol.
struct CommonCreater {
  static bool create(std::u16string& out, const ParameterMap& map);
};
struct UserPropertiesCreater {
  static bool create(std::u16string& out, const ParameterMap& map);
};
struct EventsCreater {
  // Removes "name" from the map.
  static bool create(std::u16string& out, ParameterMap& map);
  static bool createParamsr(std::u16string& out, const ParameterMap& map);
};

// The rules every writer shares, public for their tests.
std::u16string stripQuotes(const std::u16string& stored);
std::u16string escapeJson(std::u16string_view text);
std::u16string writtenValue(const std::u16string& stored);
bool isValidParameterName(const std::u16string& name);

}  // namespace usagebeacon
