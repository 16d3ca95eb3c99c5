#pragma once
// The jobs of the request kinds: the initialisation that gets the access
// token and opens the session, and the service requests on one frame (the
// common steps, the service-error retry, the answer read inside Run, the
// redirect target, the four success forms).
#include <cstdint>
#include <memory>
#include <string>

#include "cloudlink/frame/JobBase.h"

namespace cloudlink {

// The job that serves a request kind; null for a kind without one.
std::unique_ptr<CJobBase> MakeJob(int32_t requestCode);

// Whether an address the service handed out may be fetched or written to:
// https, or http when the service itself is http.
bool HandedOutAddressAllowed(const std::string& serviceUrl, const std::string& address);
// Whether the bearer token may go with a request to `address`: the service's
// own scheme, host and port, and never over http from an https service.
bool BearerAllowedFor(const std::string& serviceUrl, const std::string& address);

// The attempts and the time an upload's status is asked for before the job gives up.
constexpr int32_t kMaxStatusPolls = 120;
constexpr int32_t kMaxStatusWaitMs = 15 * 60 * 1000;

}  // namespace cloudlink
