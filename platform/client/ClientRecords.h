#pragma once
// The records both network clients keep of what their callers hand them:
// every text an owned UTF-8 copy, a NULL text stored as empty.
#include <cstdint>
#include <string>

namespace platform::client {

inline std::string Text(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

// What the steps read of a library's connect setting.
struct ConnectLimits {
  int32_t retryCount = 5;
  int32_t retryInterval = 1000;
  int32_t timeout = 5000;
};

// The limits of a caller's connect record (either library's).
template <typename Given>
ConnectLimits LimitsOf(const Given& given) {
  return {.retryCount = given.retryCount, .retryInterval = given.retryInterval, .timeout = given.timeout};
}

struct ProxyCredential {
  std::string userName;
  std::string password;
};

}  // namespace platform::client
