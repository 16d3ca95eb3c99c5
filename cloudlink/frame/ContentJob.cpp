/*
 * Downloads one file in two requests. The first, with the bearer token, asks the service for the
 * file and repeats while the answer is 202; its JSON names the address of the content. That
 * address and the output path are checked and the output file is opened before the second request
 * goes out, without the token. Continue then writes the body to the file, and FinishFile decides
 * whether it is complete.
 */
#include "cloudlink/frame/ServiceJob.h"

#include <exception>
#include <string>

#include "cloudlink/base/TextConvert.h"

namespace cloudlink {
namespace {

using servicejob::call;
using servicejob::pe;

class CGetContent : public CServiceJob {
 public:
  CGetContent() : CServiceJob("cloudlink::CGetContent") {}
  int32_t Run() override {
    call("cloudlink::CGetContent::Run");
    if (NotInitialized()) return RESULT_ERROR;
    const std::string url = ServiceUrl() + "/services/" + pe(slot_.serviceId) + "/file?entryId=" + pe(slot_.entryId);
    if (const int32_t r = Open(url, Opener::Download, "Open Download Request Failed", "Open Download Request Canceled");
        r != RESULT_CONTINUE)
      return r;
    const std::string header = CreateAuthorizationHeader();
    // Counts the 202 answers, apart from the retries SendGetWithRetry makes itself. With a
    // retryCount of 3, the first three 202 answers each lead to a pause and a new request, and the
    // fourth ends the job.
    for (int32_t accepted = 0;; ++accepted) {
      bool exhausted = false;
      const SendOutcome sent = SendGetWithRetry(header, &exhausted);
      if (sent == SEND_OK) break;
      switch (sent) {
        case SEND_FAILED: return Fail(codes::kStepFailed, "Send Get Request with Proxy Failed");
        case SEND_CANCELED: return Fail(codes::kCanceled, "Send Get Request with Proxy Canceled");
        case SEND_HTTP_ERROR: return FailStatus("Http Status Error");
        case SEND_SERVER_ERROR: return FailStatus("Send Get Request with Proxy Retry times over.");
        case SEND_TIMEOUT: return Fail(codes::kTimeout, "Send Get Request with Proxy Timeout");
        case SEND_AUTHORIZE_REQUIRED: return Fail(1401, "Authorize Required.");
        case SEND_PERMISSION_DENIED: return Fail(1402, "Resource Permission Denied.");
        // A 202 leaves the switch here and goes on to the wait below; the failures above have all
        // returned.
        default: break;
      }
      // 202: the file is not ready yet.
      if (accepted >= slot_.retryCount) return FailStatus("Send Get Request with Proxy Retry times over.");
      responseText_.clear();
      Pause(slot_.retryInterval);
      Progress();
    }
    std::string address;
    if (const int32_t r = ReadJson("Get Download file url failed.", {{"url", &address}}); r != RESULT_CONTINUE) return r;
    // The first request is finished once its JSON is read; its handle is closed before Open is
    // called again for the content address.
    CloseHandle();
    if (!HandedOutAddressAllowed(ServiceUrl(), address)) {
      Log().LogError("[%s] download address refused", name_);
      return Fail(codes::kStepFailed, "Download address refused");
    }
    // The converted path is thrown away: the call is made for its check alone, which throws on
    // malformed UTF-8 before a file is opened under that name.
    try {
      (void)Utf8ToWide(slot_.outputPath);
    } catch (const std::exception& e) {
      Log().LogError("[%s] output path conversion error [%s]", name_, e.what());
      return Fail(1000, "output path conversion error");
    }
    if (!OpenOutputFile(slot_.outputPath)) {
      Log().LogError("[%s] File Open Error", name_);
      return Fail(1000, "Download file open error");
    }
    if (const int32_t r = Open(address, Opener::Download); r != RESULT_CONTINUE) return r;
    call("cloudlink::CJobBase::SendGetRequestWithProxy");
    // The empty header keeps the bearer token from the content address, which may be on another
    // host than the service.
    switch (SendGetRequestWithProxy("")) {
      case SEND_FAILED: return Fail(codes::kStepFailed, "Send Request Failed");
      case SEND_CANCELED: return Fail(codes::kCanceled, "Send Request Canceled");
      // Here the HTTP status itself becomes the error code, so a 404 reaches the caller as 404.
      case SEND_HTTP_ERROR: return Fail(GetStatusCode(), "Http Status Error");
      case SEND_TIMEOUT: return Fail(codes::kTimeout, "Send Request Timeout");
      default: break;
    }
    GetContentLength();
    return RESULT_CONTINUE;
  }
  int32_t Continue() override {
    const int32_t r = ContinueFileDownload();
    if (r == RESULT_ERROR) SetError(codes::kStepFailed, "Network error at Continue.");
    return r;
  }
  void Success() override { SuccessNothing(); }

 private:
  // The file is whole only when it holds every announced byte.
  bool FinishFile() override {
    // A length of 0 skips the comparison, as there is nothing to compare with. With 1000 bytes
    // announced and 900 received the result is false, and the base class never finishes the file.
    if (contentLength_ != 0 && transferred_ != contentLength_) {
      Log().LogError("[%s] body ended after %llu of %llu bytes", name_, static_cast<unsigned long long>(transferred_),
                     static_cast<unsigned long long>(contentLength_));
      return false;
    }
    return CServiceJob::FinishFile();
  }
};

}  // namespace

std::unique_ptr<CJobBase> MakeContentJob() { return std::make_unique<CGetContent>(); }

}  // namespace cloudlink
