#pragma once
// The library's own copies of what the callers hand to it: every text an
// owned UTF-8 copy, a NULL text stored as empty.
#include <cstdint>
#include <string>

#include "contentlink/base/ContentLink.h"
#include "platform/client/ClientRecords.h"

namespace contentlink {

// The retry count, retry interval and time-out in the base, as the job steps read them.
struct ConnectSetting : platform::client::ConnectLimits {
  int32_t logLevel = 1;
  std::string logDirectory{};
  bool useDecompression = false;
};

using platform::client::ProxyCredential;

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

using platform::client::Text;

}  // namespace contentlink
