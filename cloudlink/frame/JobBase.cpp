/*
 * Turns the platform's job steps into the outcomes and result codes that the library's request
 * jobs switch on. A job opens a session, a connection and a request, in that order, sends the
 * request, and then either reads the answer or writes its upload body through the two continuation
 * steps. Each step leaves its result in state shared with the platform base: status_,
 * contentLength_, transferred_ and responseText_. For a string upload responseText_ is the
 * outgoing body, while the error code reader puts the service's error body there.
 */
#include "cloudlink/frame/JobBase.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "cloudlink/base/Log.h"
#include "cloudlink/frame/NimboAccessor.h"
#include "platform/client/ObjectHandles.h"
#include "platform/text/BoundedJson.h"

namespace cloudlink {
namespace {

// A service error body is read up to this size; more is not an error body.
constexpr size_t kMaxErrorBody = 1 << 20;
constexpr size_t kUploadChunk = 1024;

#define CALL(name) Log().LogDebug("[%s] Call", "cloudlink::CJobBase::" name)
constexpr const char* kSendName = "cloudlink::CJobBase::SendRequest";

// The service's statuses; a redirect and a 500's own error code are read by Classify first.
using Sent = platform::client::JobSteps::Sent;
// The ranges overlap, and the narrower row stands ahead of the wider one: 202 before 200-299, 407
// before 400-499, 504 before 500-599. A new special status belongs ahead of the range that
// contains it. Classify settles 3xx and 500 itself, so neither reaches this table from there.
const platform::client::JobSteps::StatusTable kStatuses = {
    {202, 202, Sent::Accepted, nullptr},
    {200, 299, Sent::Sent, nullptr},
    {407, 407, Sent::ProxyAuthRequired, "not HTTP_STATUS_OK"},
    {400, 499, Sent::HttpError, "not HTTP_STATUS_OK"},
    {504, 504, Sent::ServerError, nullptr},
    {500, 599, Sent::HttpError, nullptr},
    {INT32_MIN, INT32_MAX, Sent::Sent, nullptr},
};

}  // namespace

CJobBase::CJobBase() : JobSteps(Log(), "cloudlink", kStatuses) {}

// A virtual call in a destructor resolves to this class's own DropFile, so an override in a
// derived job does not run here.
CJobBase::~CJobBase() { DropFile(); }

// Job objects are reused: the accessor calls this before it hands over the next request's
// properties, configuration and settings. Calling it after them would null both pointers again.
void CJobBase::Clear() {
  JobSteps::Clear();
  serverConfig_ = nullptr;
  connectSetting_ = nullptr;
  status_ = 0;
  // If this stayed set, the job's next request would take an unfollowed redirect for a normal
  // answer.
  redirectsDisabled_ = false;
}

OpenResult CJobBase::OpenSession(const std::string& userAgent) {
  return OpenSessionWith(userAgent, "Open request success but cancelled");
}

OpenResult CJobBase::OpenConnect(const std::string& url) {
  static constexpr ConnectTexts kTexts{.noHook = "WinHttpOpenRequest handle failed",
                                       .noSession = "WinHttpOpenRequest handle failed",
                                       .canceled = "Open request success but cancelled"};
  switch (ConnectTo(url, kTexts)) {
    case Connected::Ok: return OPEN_OK;
    case Connected::Canceled: return OPEN_CANCELED;
    default: return OPEN_FAILED;
  }
}

OpenResult CJobBase::OpenRequest(platform::http::Method method) {
  return OpenRequestOn(method, method == platform::http::Method::Get, "OpenRequest");
}

OpenResult CJobBase::OpenDownloadRequest() {
  CALL("OpenDownloadRequest");
  return OpenRequest(platform::http::Method::Get);
}
OpenResult CJobBase::OpenPostRequest() {
  CALL("OpenPostRequest");
  return OpenRequest(platform::http::Method::Post);
}
OpenResult CJobBase::OpenPutRequest() {
  CALL("OpenPutRequest");
  return OpenRequest(platform::http::Method::Put);
}
OpenResult CJobBase::OpenDeleteRequest() {
  CALL("OpenDeleteRequest");
  return OpenRequest(platform::http::Method::Delete);
}

// Needs an open request; without one it returns false and changes nothing. The flag matters as
// much as the request's own setting, since it makes Classify pass a 3xx answer on as Sent.
bool CJobBase::DisableRedirects() {
  CALL("DisableRedirects");
  if (!request_) return false;
  request_->setFollowRedirects(false);
  redirectsDisabled_ = true;
  return true;
}

CJobBase::Sent CJobBase::Classify(int32_t status) {
  // Integer division groups the statuses by hundreds, so 302 / 100 is 3 and 504 / 100 is 5.
  if (status / 100 == 3) {
    if (redirectsDisabled_) return Sent::Sent;
    // A redirect that was not followed (refused, or without a target) is no answer to parse.
    Log().LogError("[%s] redirect not followed, status = %d", kSendName, status);
    return Sent::HttpError;
  }
  // Only a 500 carries a code that decides the result: 2401 gives AuthorizeRequired, 2403
  // PermissionDenied, 1500 ServerError, and 3000 or a missing code (0) HttpError. The other 5xx
  // statuses go on to the table, where 503 becomes HttpError and 504 ServerError.
  if (status / 100 == 5) {
    const int32_t code = GetServerErrorCode(status);
    if (status == 500) {
      if (code == 2401) {
        Log().LogError("[%s] error code is authorize required(2401)", kSendName);
        return Sent::AuthorizeRequired;
      }
      if (code == 2403) {
        Log().LogError("[%s] error code is resource permission denied(2403)", kSendName);
        return Sent::PermissionDenied;
      }
      return code >= 1000 && code <= 1999 ? Sent::ServerError : Sent::HttpError;
    }
  }
  return JobSteps::Classify(status);
}

// With awaitAnswer set, no body length is passed on and totalLength is ignored. Otherwise
// totalLength announces a body that the caller writes afterwards through a continuation step, so
// SEND_OK for an upload does not mean that its body has gone out.
SendOutcome CJobBase::SendRequestWithProxy(bool awaitAnswer, uint64_t totalLength, const std::string& extraHeader) {
  CALL("SendRequestWithProxy");
  const char* name = "cloudlink::CJobBase::SendRequestWithProxy";
  auto sentOrCanceled = [&] { return CanceledAfterSend() ? SEND_CANCELED : SEND_OK; };
  const std::optional<uint64_t> body = awaitAnswer ? std::nullopt : std::optional<uint64_t>(totalLength);
  const Exchanged got = SendThroughProxy(body, extraHeader, "WinHttpSendRequest failed.", "SendRequestWithProxyRequest");
  // After a retry only Sent counts. A timeout or an HTTP error of the retried exchange is reported
  // as SEND_FAILED instead of by its own outcome.
  if (got.retried && got.sent != Sent::Sent) {
    Log().LogError("[%s] Proxy Error, status = %d", name, status_);
    return SEND_FAILED;
  }
  switch (got.sent) {
    case Sent::Failed: return SEND_FAILED;
    case Sent::Timeout: return SEND_TIMEOUT;
    case Sent::HttpError: return SEND_HTTP_ERROR;
    case Sent::Accepted: return SEND_ACCEPTED;
    case Sent::ServerError: return SEND_SERVER_ERROR;
    case Sent::AuthorizeRequired: return SEND_AUTHORIZE_REQUIRED;
    case Sent::PermissionDenied: return SEND_PERMISSION_DENIED;
    // A cancel can arrive while the request is under way, so CanceledAfterSend has the last word
    // for both cases.
    case Sent::Sent:
    case Sent::Canceled: return sentOrCanceled();
    // A 407 that was not followed by a retry ends as a plain failure.
    case Sent::ProxyAuthRequired: break;
  }
  return SEND_FAILED;
}

SendOutcome CJobBase::SendGetRequestWithProxy(const std::string& extraHeader) {
  return SendRequestWithProxy(true, 0, extraHeader);
}
SendOutcome CJobBase::SendDeleteRequestWithProxy(const std::string& extraHeader) {
  return SendRequestWithProxy(true, 0, extraHeader);
}
// The announced length is that of responseText_, so the body must be stored there before this call
// and left alone until ContinueStringUpload has written it.
SendOutcome CJobBase::SendPostRequestWithProxy(const std::string& extraHeader) {
  return SendRequestWithProxy(false, responseText_.size(), extraHeader);
}
SendOutcome CJobBase::SendPutRequestWithProxy(uint64_t bodyLength, const std::string& extraHeader) {
  return SendRequestWithProxy(false, bodyLength, extraHeader);
}

// Without the header contentLength_ keeps its earlier value; with a header that yields no length
// it becomes 0.
void CJobBase::GetContentLength() {
  CALL("GetContentLength");
  const char* name = "cloudlink::CJobBase::GetContentLength";
  if (!request_) return;
  if (request_->header("Content-Length").empty()) {
    Log().LogError("[%s] *** Unexpected Error @ PrintHeadres ***", name);
    return;
  }
  const std::optional<uint64_t> length = request_->contentLength();
  contentLength_ = length.value_or(0);
  if (length) Log().LogDebug("[%s] length = %llu", name, static_cast<unsigned long long>(contentLength_));
}

// Returns the number in the "code" member of a 500's JSON body, or 0 for another status, no open
// request, or a body without a usable code. The body is consumed from the request and stays in
// responseText_.
int32_t CJobBase::GetServerErrorCode(int32_t status) {
  CALL("GetServerErrorCode");
  const char* name = "cloudlink::CJobBase::GetServerErrorCode";
  if (status != 500 || !request_) return 0;
  // The size is checked before each read, so the last piece may carry the text past the limit. A
  // failed read ends the loop, but what arrived before it is still parsed.
  while (responseText_.size() < kMaxErrorBody) {
    const platform::http::ReadResult read = request_->read(responseText_);
    if (!read.ok()) {
      Log().LogError("[%s] WinHttpReadData returns error: %s", name, read.detail.c_str());
      break;
    }
    if (read.size == 0) break;
    Log().LogDebug("[%s] [dwSize=%zu]", name, read.size);
  }
  Log().LogError("[%s] server error info = %s", name, responseText_.c_str());
  const nlohmann::json body = platform::text::parseAnswerJson(responseText_);
  const nlohmann::json* code = body.is_object() && body.contains("code") ? &body["code"] : nullptr;
  // The code may arrive as text or as a number: "2401" and 2401 give the same result. strtol
  // yields 0 for text that does not start with a number.
  if (code != nullptr && code->is_string()) return static_cast<int32_t>(std::strtol(code->get<std::string>().c_str(), nullptr, 10));
  if (code != nullptr && code->is_number()) return platform::client::ObjectConverter::toInt32(*code);
  Log().LogError("[%s] JSON response error [%s]", name, body.is_discarded() ? "not JSON" : "no code");
  return 0;
}

int32_t CJobBase::ContinueStringUpload() {
  CALL("ContinueStringUpload");
  const char* name = "cloudlink::CJobBase::ContinueStringUpload";
  if (IsCancel()) return EndStep(codes::kCanceled, "Data Upload Canceled");
  auto failed = [this] { return EndStep(codes::kStepFailed, "Data Upload Error"); };
  if (!request_) return failed();
  // Never writes more than contentLength_, even when the text is longer.
  const size_t size = static_cast<size_t>(std::min<uint64_t>(responseText_.size(), contentLength_));
  if (!request_->write(responseText_.data(), size).ok()) return failed();
  transferred_ += size;
  if (transferred_ < contentLength_) return RESULT_CONTINUE;
  // The answer is asked for only once the announced number of bytes has been written.
  const platform::http::SendResult answer = request_->receive();
  if (!answer.ok()) return failed();
  status_ = answer.status;
  Log().LogDebug("[%s] status=%d", name, status_);
  CloseHandle();
  // Only 200 is a success here; a 201 or 204 is recorded as an error too.
  if (status_ == 200) return RESULT_OK;
  Log().LogError("[%s] POST ERROR", name);
  SetError(status_, "Http Status Error at Data Upload Continue.");
  return RESULT_STATUS_ERROR;
}

// Sends one piece per call and returns RESULT_CONTINUE until the last, so a cancel is noticed
// between pieces. A file of 2500 bytes goes out as 1024, 1024 and 452 bytes, and the third call
// also receives the answer.
int32_t CJobBase::ContinueFileUpload() {
  CALL("ContinueFileUpload");
  const char* name = "cloudlink::CJobBase::ContinueFileUpload";
  auto fail = [this](int32_t code, const char* message) { return EndFileStep(code, message); };
  if (IsCancel()) return fail(codes::kCanceled, "File Upload Canceled");
  if (!request_ || file_ == nullptr) return fail(codes::kStepFailed, "File Upload Error");
  char buffer[kUploadChunk];
  // The inner min keeps the unsigned subtraction from wrapping round to a huge number should
  // transferred_ ever exceed contentLength_.
  const size_t want = static_cast<size_t>(std::min<uint64_t>(kUploadChunk, contentLength_ - std::min(transferred_, contentLength_)));
  const size_t got = std::fread(buffer, 1, want, file_);
  // A short read means that the file ended early or could not be read. The announced length could
  // then not be met, so the step fails.
  if (got != want || !request_->write(buffer, got).ok()) return fail(codes::kStepFailed, "File Upload Error");
  transferred_ += got;
  if (transferred_ < contentLength_) return RESULT_CONTINUE;
  const platform::http::SendResult answer = request_->receive();
  if (!answer.ok()) return fail(codes::kStepFailed, "File Upload Error");
  status_ = answer.status;
  Log().LogDebug("[%s] status = %d size = %llu", name, status_, static_cast<unsigned long long>(transferred_));
  CloseFile();
  CloseHandle();
  if (status_ == 200) return RESULT_OK;
  Log().LogError("[%s] POST ERROR", name);
  SetError(status_, "Http Status Error at File Upload Continue.");
  return RESULT_STATUS_ERROR;
}

// Reads the token anew for each header. GetAccessToken takes the accessor's lock, which is not
// recursive, so this must not be called with that lock held.
std::string CJobBase::CreateAuthorizationHeader() const {
  return "Authorization: Bearer " + NimboAccessor::GetInstance().GetAccessToken();
}

void CJobBase::CloseFile() {
  if (file_ != nullptr) std::fclose(file_);
  // Clearing the pointer makes a repeated call harmless, as when the destructor runs after a
  // finished upload.
  file_ = nullptr;
}

void CJobBase::DropFile() {
  CloseFile();
  JobSteps::DropFile();
}

void CJobBase::ProgressSend(CLOUDLINK_ProgressCallback callback) const {
  if (callback) callback(GetProgress());
}

void CJobBase::ErrorSend(CLOUDLINK_ErrorCallback callback) const {
  const auto [code, message] = GetLastError();
  if (callback) callback(code, message);
}

}  // namespace cloudlink
