/*
 * Maps request codes to new job objects and holds the two rules for addresses that the service
 * hands out. The download job uses the wider rule, the file picker job the stricter one that
 * decides about the token.
 */
#include "cloudlink/frame/CloudJobs.h"

#include <optional>
#include <string>

#include "cloudlink/frame/NimboAccessor.h"
#include "cloudlink/frame/ServiceJob.h"

namespace cloudlink {
namespace {

std::optional<platform::http::Url> split(const std::string& text) { return platform::http::splitUrl(text); }

}  // namespace

bool HandedOutAddressAllowed(const std::string& serviceUrl, const std::string& address) {
  const auto service = split(serviceUrl);
  const auto target = split(address);
  // An address that cannot be split, on either side, counts as refused.
  if (!service || !target) return false;
  return target->scheme == "https" || (target->scheme == "http" && service->scheme == "http");
}

bool BearerAllowedFor(const std::string& serviceUrl, const std::string& address) {
  const auto service = split(serviceUrl);
  const auto target = split(address);
  // The wider rule alone is not enough for the token: another https host passes it, but fails the
  // comparison of scheme, host and port below.
  if (!service || !target || !HandedOutAddressAllowed(serviceUrl, address)) return false;
  return target->scheme == service->scheme && target->host == service->host && target->port == service->port;
}

std::unique_ptr<CJobBase> MakeJob(int32_t requestCode) {
  switch (requestCode) {
    case INITIALIZE: return MakeInitializeJob();
    case GET_SERVICE_LIST: return MakeServiceListJob();
    case AUTHORIZE: return MakeAuthorizeJob();
    case GETFILEPICKER: return MakeFilePickerJob();
    case GET_CONTENTS_LIST: return MakeContentsListJob();
    // User and logout share one class; the flag turns the GET into a DELETE and lets a logout
    // succeed on some service errors.
    case GET_USER_ID: return MakeAccountJob("cloudlink::CGetUserId", "/user", false);
    case LOGOUT: return MakeAccountJob("cloudlink::CLogout", "/token", true);
    case GET_CONTENT: return MakeContentJob();
    case POST_CONTENT: return MakePostContentJob();
    case MAKE_FOLDER: return MakeMakeFolderJob();
    default: return nullptr;
  }
}

}  // namespace cloudlink
