/*
 * Fetches one page of a folder's entries with a single kind of GET request. Run sends it and turns
 * each outcome other than success into an error; the body is read afterwards by Continue and
 * collected as text, which Success hands to the caller as an object handle.
 */
#include "cloudlink/frame/ServiceJob.h"

#include <string>

namespace cloudlink {
namespace {

using nlohmann::json;
using servicejob::call;
using servicejob::pe;

class CGetContentsList : public CServiceJob {
 public:
  CGetContentsList() : CServiceJob("cloudlink::CGetContentsList") {}
  int32_t Run() override {
    call("cloudlink::CGetContentsList::Run");
    if (NotInitialized()) return RESULT_ERROR;
    const std::string url = ServiceUrl() + "/services/" + pe(slot_.serviceId) + "/list?entryId=" + pe(slot_.entryId) +
                            "&page=" + std::to_string(slot_.page) + "&count=" + std::to_string(slot_.count);
    if (const int32_t r = Open(url, Opener::Download); r != RESULT_CONTINUE) return r;
    bool exhausted = false;
    switch (SendGetWithRetry(CreateAuthorizationHeader(), &exhausted)) {
      case SEND_OK: GetContentLength(); return RESULT_CONTINUE;
      case SEND_FAILED: return Fail(codes::kStepFailed, "Send Request Failed");
      case SEND_CANCELED: return Fail(codes::kCanceled, "Send Request Canceled");
      case SEND_HTTP_ERROR: return FailStatus("Http Status Error");
      // Unlike the file download, which waits and asks again, a listing treats a 202 as a failure.
      case SEND_ACCEPTED: return FailStatus("Http Status Ignore");
      case SEND_SERVER_ERROR: return FailStatus("Send Request Retry times over.");
      case SEND_TIMEOUT: return Fail(codes::kTimeout, "Send Request Timeout");
      case SEND_AUTHORIZE_REQUIRED: return Fail(1401, "Authorize Required.");
      case SEND_PERMISSION_DENIED: return Fail(1402, "Resource Permission Denied.");
    }
    // Reached only by an outcome without a case above. The switch has no default, so a compiler
    // can warn when a new outcome is added.
    return Fail(codes::kInternal, "Internal Error");
  }
  int32_t Continue() override { return ContinueStringDownload(); }
  void Success() override {
    // The dump is written only at log level 2.
    Log().DumpDebugFile("ContentList.json", responseText_);
    SuccessObject(false);
  }
};

}  // namespace

std::unique_ptr<CJobBase> MakeContentsListJob() { return std::make_unique<CGetContentsList>(); }

}  // namespace cloudlink
