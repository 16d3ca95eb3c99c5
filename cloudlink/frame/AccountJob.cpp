#include "cloudlink/frame/ServiceJob.h"

#include <string>

namespace cloudlink {
namespace {

using servicejob::call;
using servicejob::pe;

// The user and logout requests: one GET or DELETE, a lenient object answer.
class CAccountJob : public CServiceJob {
 public:
  CAccountJob(const char* name, const char* path, bool logout) : CServiceJob(name), path_(path), logout_(logout) {}
  int32_t Run() override {
    Log().LogInfo("[%s::Run] Call", name_);
    if (NotInitialized()) return RESULT_ERROR;
    const std::string url = ServiceUrl() + "/services/" + pe(slot_.serviceId) + path_;
    if (const int32_t r = Open(url, logout_ ? Opener::Delete : Opener::Download); r != RESULT_CONTINUE) return r;
    call(logout_ ? "cloudlink::CJobBase::SendDeleteRequestWithProxy" : "cloudlink::CJobBase::SendGetRequestWithProxy");
    const std::string header = CreateAuthorizationHeader();
    const SendOutcome sent = logout_ ? SendDeleteRequestWithProxy(header) : SendGetRequestWithProxy(header);
    switch (sent) {
      case SEND_OK: break;
      case SEND_FAILED: return Fail(codes::kStepFailed, "Send Request Failed");
      case SEND_CANCELED: return Fail(codes::kCanceled, "Send Request Canceled");
      case SEND_TIMEOUT: return Fail(codes::kTimeout, "Send Request Timeout");
      case SEND_SERVER_ERROR:
      case SEND_AUTHORIZE_REQUIRED:
      case SEND_PERMISSION_DENIED:
        // A logout the service answers with its own error code counts as done.
        if (logout_) break;
        [[fallthrough]];
      default:
        Log().LogError("[%s] status_code [%d]", name_, GetStatusCode());
        return FailStatus("Http Status Error");
    }
    GetContentLength();
    return RESULT_CONTINUE;
  }
  // The body is read whatever its framing (a chunked answer has no
  // Content-Length); a 500's error text was read with its status already.
  int32_t Continue() override {
    if (GetStatusCode() == 500) return OneStepContinue();
    return ContinueStringDownload();
  }
  void Success() override { SuccessObject(true); }

 private:
  const char* path_;
  bool logout_;
};

}  // namespace

std::unique_ptr<CJobBase> MakeAccountJob(const char* name, const char* path, bool logout) {
  return std::make_unique<CAccountJob>(name, path, logout);
}

}  // namespace cloudlink
