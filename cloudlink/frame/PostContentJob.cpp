/*
 * Uploads a local file in three stages: a GET obtains a job id and an upload address, a PUT sends
 * the file there, and repeated GETs ask for the status until it is "done". Run covers the first
 * stage and opens the second. Continue then does one piece of work per call, with phase_ telling
 * whether that is a file chunk or a status poll.
 */
#include "cloudlink/frame/ServiceJob.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "cloudlink/base/TextConvert.h"
#include "platform/client/WaitClock.h"

namespace cloudlink {
namespace {

using servicejob::call;
using servicejob::pe;

class CPostContent : public CServiceJob {
 public:
  CPostContent() : CServiceJob("cloudlink::CPostContent") {}
  // The object serves one upload after another. A phase_ left at 1 would make the next upload skip
  // its file and poll at once.
  void Clear() override {
    jobId_.clear();
    phase_ = 0;
    polls_ = 0;
    CServiceJob::Clear();
  }
  int32_t Run() override {
    call("cloudlink::CPostContent::Run");
    if (NotInitialized()) return RESULT_ERROR;
    // The type follows from the last extension: "report.final.pdf" is looked up as ".pdf". A name
    // without a dot, or with an extension that yields no type, is sent as
    // application/octet-stream.
    const size_t dot = slot_.fileName.rfind('.');
    std::string mime = dot == std::string::npos ? std::string() : GetMimeType(slot_.fileName.substr(dot).c_str());
    if (mime.empty()) mime = "application/octet-stream";
    const std::string url = ServiceUrl() + "/services/" + pe(slot_.serviceId) + "/uploadurl?entryId=" + pe(slot_.entryId) +
                            "&fileName=" + pe(slot_.fileName) + "&mimeType=" + pe(mime);
    if (const int32_t r = Open(url, Opener::Download); r != RESULT_CONTINUE) return r;
    bool exhausted = false;
    switch (SendGetWithRetry(CreateAuthorizationHeader(), &exhausted)) {
      case SEND_OK: break;
      case SEND_FAILED: return Fail(codes::kStepFailed, "Send Request Failed");
      case SEND_CANCELED: return Fail(codes::kCanceled, "Send Request Canceled");
      case SEND_HTTP_ERROR: return FailStatus("Http Status Error.");
      case SEND_ACCEPTED: return FailStatus("Http Status Ignore");
      case SEND_SERVER_ERROR: return FailStatus("Retry times over.");
      case SEND_TIMEOUT: return Fail(codes::kTimeout, "Send Request Timeout");
      case SEND_AUTHORIZE_REQUIRED: return Fail(1401, "Authorize Required.");
      case SEND_PERMISSION_DENIED: return Fail(1402, "Resource Permission Denied.");
    }
    std::string jobId, address;
    if (const int32_t r = ReadJson("Get Upload url failed", {{"jobId", &jobId}, {"url", &address}}); r != RESULT_CONTINUE)
      return r;
    // The first exchange ends here, before the same job opens a connection to the upload address.
    CloseHandle();
    // The address comes from the service's answer, so it is checked before the file is opened or a
    // connection is made.
    if (!HandedOutAddressAllowed(ServiceUrl(), address)) {
      Log().LogError("[%s] upload address refused", name_);
      return Fail(codes::kStepFailed, "Upload address refused");
    }
    // The parts are joined without a separator, so folderPath has to end with one.
    const std::string local = slot_.folderPath + slot_.fileName;
    file_ = std::fopen(local.c_str(), "rb");
    if (file_ == nullptr) {
      Log().LogError("[%s] File Open Error", name_);
      return Fail(1000, "Upload file open error");
    }
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(local, ec);
    // The largest size accepted is 4294967294 bytes. A size that cannot be determined ends with
    // the same error.
    if (ec || size >= 0xFFFFFFFFull) return Fail(1098, "File size too Large");
    switch (OpenConnect(address)) {
      case OPEN_OK: break;
      case OPEN_FAILED: return Fail(codes::kStepFailed, "Open Connect Failed");
      case OPEN_CANCELED: return Fail(codes::kCanceled, "Open Connect Canceled");
    }
    switch (OpenPutRequest()) {
      case OPEN_OK: break;
      case OPEN_FAILED: return Fail(codes::kStepFailed, "Open Request Failed");
      case OPEN_CANCELED: return Fail(codes::kCanceled, "Open Request Canceled");
    }
    call("cloudlink::CJobBase::SendPutRequestWithProxy");
    // The announced size is what ContinueFileUpload counts towards, and a file that has shrunk
    // since then fails there. The one extra header carries the content type, so this call adds no
    // bearer token.
    switch (SendPutRequestWithProxy(size, "Content-Type:" + mime)) {
      case SEND_OK: break;
      case SEND_CANCELED: return Fail(codes::kCanceled, "Send Request Canceled");
      case SEND_TIMEOUT: return Fail(codes::kTimeout, "Send Request Timeout");
      default: return Fail(codes::kStepFailed, "Send Request Failed");
    }
    jobId_ = jobId;
    started_ = platform::client::waitClock().now();
    return RESULT_CONTINUE;
  }
  int32_t Continue() override {
    call("cloudlink::CPostContent::Continue", true);
    if (phase_ == 0) {
      const int32_t r = ContinueFileUpload();
      if (r == RESULT_STATUS_ERROR) return RESULT_ERROR;
      // Passes on RESULT_CONTINUE while chunks remain, as well as failures and cancellation.
      if (r != RESULT_OK) return r;
      phase_ = 1;
      // Restarts the clock, so that time spent sending the file does not count against the status
      // wait. The job goes on, since a finished transfer is not yet a finished upload.
      started_ = platform::client::waitClock().now();
      return RESULT_CONTINUE;
    }
    return checkStatus();
  }
  void Success() override {
    call("cloudlink::CPostContent::Success", true);
    SuccessNothing();
  }

 private:
  // Makes one complete status request per call. RESULT_CONTINUE brings the worker back for the
  // next one.
  int32_t checkStatus() {
    ++polls_;
    const std::string url = ServiceUrl() + "/services/" + pe(slot_.serviceId) + "/status?jobId=" + pe(jobId_);
    if (const int32_t r = Open(url, Opener::Download); r != RESULT_CONTINUE) return r;
    call("cloudlink::CJobBase::SendGetRequestWithProxy");
    switch (SendGetRequestWithProxy(CreateAuthorizationHeader())) {
      case SEND_FAILED: return Fail(codes::kStepFailed, "Send Request Failed");
      case SEND_CANCELED: return Fail(codes::kCanceled, "Send Request Canceled");
      case SEND_HTTP_ERROR: return FailStatus("Http Status Error.");
      case SEND_TIMEOUT: return Fail(codes::kTimeout, "Send Request Timeout");
      default: break;
    }
    std::string status;
    if (const int32_t r = ReadJson("Get Upload status failed", {{"status", &status}}); r != RESULT_CONTINUE) return r;
    CloseHandle();
    if (status == "done") return RESULT_OK;
    // The worker is not held forever by a service that never finishes.
    const int64_t waited = platform::client::waitClock().now() - started_;
    // Checked after the "done" test, so an upload that finishes on the last permitted poll still
    // succeeds. Whichever limit is reached first, count or time, ends the wait.
    if (polls_ >= kMaxStatusPolls || waited > kMaxStatusWaitMs)
      return Fail(codes::kTimeout, "Upload status not done in time");
    Pause(connectSetting_ ? connectSetting_->uploadStatusInterval : 5000);
    // A cancel during the pause is caught here, before another request is opened.
    if (IsCancel()) return Fail(codes::kCanceled, "File Upload Canceled");
    return RESULT_CONTINUE;
  }

  std::string jobId_;
  // 0 while the file is being written, 1 once the service has answered the PUT with 200.
  int32_t phase_ = 0;
  int32_t polls_ = 0;
  int64_t started_ = 0;
};

}  // namespace

std::unique_ptr<CJobBase> MakePostContentJob() { return std::make_unique<CPostContent>(); }

}  // namespace cloudlink
