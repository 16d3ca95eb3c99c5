#pragma once
// One post of one hit to the measurement service's collect path, with the
// measurement id and api secret percent-encoded into the query (the protocol
// carries the secret there; the address is never logged). The query goes out
// only over https: a collection address of another scheme ends the post
// before any byte is sent. One session and request per post, closed before
// it returns.
#include <cstdint>
#include <functional>
#include <string>

namespace usagebeacon {

// Result codes of a post: 0, the general failure for a status outside 2xx,
// or the transport step's error.
constexpr long kPostOk = 0;
constexpr long kPostStatusError = static_cast<int32_t>(0x80004005);  // E_FAIL
constexpr long kPostTimeout = 12002;
constexpr long kPostCanceled = 12017;
constexpr long kPostCannotConnect = 12029;
constexpr long kPostConnectionError = 12030;
constexpr long kPostResend = 12032;
constexpr long kPostOther = 12175;
constexpr long kPostBadAddress = 12005;

struct PostTarget {
  std::string collectionUrl;  // https, host and port, no path
  std::string userAgent;
  std::function<bool()> cancel;  // true ends the post at its next step
  std::function<void()> accepted;  // runs once a 2xx status has come, before the reply is read
};

class HitRequest {
 public:
  explicit HitRequest(bool dryRun) : dryRun(dryRun) {}
  long post(const std::u16string& body, const std::u16string& measurementId, const std::u16string& apiSecret,
            const PostTarget& target);

  uint32_t statusCode = 0;
  bool dryRun;
};

std::string percentEncode(std::string_view text);

}  // namespace usagebeacon
