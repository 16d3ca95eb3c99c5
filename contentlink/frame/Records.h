#pragma once
// The library's own copies of what the callers hand to it: every text an
// owned UTF-8 copy, a NULL text stored as empty.
#include <cstdint>
#include <string>

#include "contentlink/base/ContentLink.h"

namespace contentlink {

struct ConnectSetting {
  int32_t retryCount = 5;
  int32_t retryInterval = 1000;
  int32_t timeout = 5000;
  int32_t logLevel = 1;
  std::string logDirectory;
  bool useDecompression = false;
};

struct ProxyCredential {
  std::string userName;
  std::string password;
};

// What one request kind keeps between its export and its job.
struct RequestSlot {
  // Initialize
  std::string serverUrl, userAgent, appVersion, listName, region, area, language;
  // the two lists
  std::string listType;
  int64_t lastUpdate = 0;
  std::string serverInformation;
  // the two downloads
  std::string url, outputPath;
  CONTENTLINK_Callbacks callbacks{};
};

inline std::string Text(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

}  // namespace contentlink
