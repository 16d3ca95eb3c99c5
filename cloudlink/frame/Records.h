#pragma once
// The library's own copies of what the callers hand to it: every text an
// owned UTF-8 copy, a NULL text stored as empty.
#include <cstdint>
#include <string>

#include "cloudlink/base/CloudLink.h"
#include "platform/client/ClientRecords.h"

namespace cloudlink {

// The retry count, retry interval and time-out in the base, as the job steps read them.
struct ConnectSetting : platform::client::ConnectLimits {
  int32_t logLevel = 1;
  std::string logDirectory{};
  int32_t uploadStatusInterval = 5000;
  std::string workFolder{};
  int32_t reserved1 = 5;
  int32_t reserved2 = 3000;
};

struct ServerConfig {
  std::string registrationUrl;
  std::string tokenUrl;
  std::string serviceUrl;
  // A NULL entry keeps the kept one; one trailing "/" goes.
  void Apply(const CLOUDLINK_ServerConfig& given);
};

using platform::client::ProxyCredential;

// What one request kind keeps between its export and its job.
struct RequestSlot {
  std::string appId, userAgent, language;  // Initialize
  std::string serviceId, entryId, outputPath, fileName, folderPath, name, callbackUrl, pickerApiUrl, maxItemCount;
  int32_t page = 0;
  int32_t count = 0;
  int32_t retryCount = 5;
  int32_t retryInterval = 1000;
  CLOUDLINK_Callbacks callbacks{};
};

using platform::client::Text;

ConnectSetting CopyOf(const CLOUDLINK_ConnectSetting& given);

}  // namespace cloudlink
