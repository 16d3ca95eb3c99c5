/*
 * Creates a folder at the service by posting a small JSON object. Run opens the request, stores
 * the JSON in responseText_ and sends the headers; Continue then writes that text and checks the
 * final status.
 */
#include "cloudlink/frame/ServiceJob.h"

#include <string>

namespace cloudlink {
namespace {

using nlohmann::json;
using servicejob::call;
using servicejob::pe;

class CMakeFolder : public CServiceJob {
 public:
  CMakeFolder() : CServiceJob("cloudlink::CMakeFolder") {}
  int32_t Run() override {
    call("cloudlink::CMakeFolder::Run", true);
    if (NotInitialized()) return RESULT_ERROR;
    json body = json::object();
    body["name"] = slot_.name;
    body["entryId"] = slot_.entryId;
    const std::string url = ServiceUrl() + "/services/" + pe(slot_.serviceId) + "/folder";
    if (const int32_t r = Open(url, Opener::Post); r != RESULT_CONTINUE) return r;
    // Must precede the send, which takes the body length from this text. The replace handler
    // substitutes invalid UTF-8 in a name, where the default handler would throw.
    responseText_ = body.dump(-1, ' ', false, json::error_handler_t::replace);
    // The base sets one header per send; the body's type goes on the request itself.
    request_->setHeader("Content-Type", "application/json");
    call("cloudlink::CJobBase::SendPostRequestWithProxy");
    switch (SendPostRequestWithProxy(CreateAuthorizationHeader())) {
      // The headers are out but the body is not; Continue writes it.
      case SEND_OK: GetContentLength(); return RESULT_CONTINUE;
      case SEND_CANCELED: return Fail(codes::kCanceled, "Send Request Canceled");
      case SEND_TIMEOUT: return Fail(codes::kTimeout, "Send Request Timeout");
      default: return Fail(codes::kStepFailed, "Send Requet Failed");
    }
  }
  int32_t Continue() override {
    call("cloudlink::CMakeFolder::Continue", true);
    const int32_t r = ContinueStringUpload();
    // The upload step has already recorded the status as the error, so only its separate result
    // code is folded into RESULT_ERROR.
    return r == RESULT_STATUS_ERROR ? RESULT_ERROR : r;
  }
  void Success() override {
    call("cloudlink::CMakeFolder::Success", true);
    SuccessNothing();
  }
};

}  // namespace

std::unique_ptr<CJobBase> MakeMakeFolderJob() { return std::make_unique<CMakeFolder>(); }

}  // namespace cloudlink
