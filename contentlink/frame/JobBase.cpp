/*
 * Carries one GET from address to answered request and turns the outcome of each shared step into
 * this library's own results. StartGet is the spine: it runs OpenConnect, one of the two request
 * openers and SendRequestWithProxy in that order, and on failure closes the handles and stores a
 * code and text that ErrorSend later hands to the caller. It opens no session itself and reads no
 * body, so OpenSession belongs before it and the reading steps after it. GetServerInfomation
 * stands apart: it sends nothing and only searches a text already fetched.
 */
#include "contentlink/frame/JobBase.h"

#include <climits>
#include <cstring>

#include <nlohmann/json.hpp>

#include "contentlink/base/ContentLists.h"
#include "contentlink/base/Log.h"
#include "platform/text/BoundedJson.h"

namespace contentlink {
namespace {

// The prefix is joined to `name` by the compiler, so only a string literal works as the argument.
#define CALL(name) Log().LogDebug("[%s] Call", "contentlink::CJobBase::" name)
constexpr const char* kSendName = "contentlink::CJobBase::SendRequest";

// The shared steps' answer among this library's five.
OpenResult OpenResultOf(platform::client::OpenResult opened) {
  switch (opened) {
    case platform::client::OPEN_OK: return OPEN_OK;
    case platform::client::OPEN_CANCELED: return OPEN_CANCELED;
    default: return OPEN_FAILED;
  }
}

}  // namespace

namespace {
// Only 200 is an answer.
using Sent = platform::client::JobSteps::Sent;
// The last row spans the whole int32 range and so overlaps the two exact ones; keep it last. A 204
// or 304 matches only that row and counts as an HTTP error, although neither is a failure in HTTP
// itself.
const platform::client::JobSteps::StatusTable kStatuses = {
    {407, 407, Sent::ProxyAuthRequired, nullptr},
    {200, 200, Sent::Sent, nullptr},
    {INT32_MIN, INT32_MAX, Sent::HttpError, "not HTTP_STATUS_OK"},
};
}  // namespace

// Filled by position: the two flags are reportsConnectChecks and download. They are neighbours of
// the same type, so swapping them would compile unnoticed.
const StepTexts kTextRequestTexts = {"Open Connect Create Connection Fail", true, false, "Open Request Fail",
                                     "Open Request Canceled", "Timeout"};

CJobBase::CJobBase() : JobSteps(Log(), "contentlink", kStatuses) {}

// Drops the setting and the callbacks, so both must be handed in again before the next request.
// The setting is held by pointer only and has to outlive its use here.
void CJobBase::Clear() {
  JobSteps::Clear();
  connectSetting_ = nullptr;
  callbacks_ = {};
}

OpenResult CJobBase::OpenSession(const std::string& userAgent) {
  // Without a setting, decompression stays off.
  return OpenResultOf(OpenSessionWith(userAgent, connectSetting_ && connectSetting_->useDecompression,
                                      "Open session success but canceld"));
}

OpenResult CJobBase::OpenConnect(const std::string& url) {
  // Only http and https addresses within the length limits are taken.
  static constexpr ConnectTexts kTexts{.noHook = nullptr,
                                       .noSession = "WinHttpConnect handle failed",
                                       .canceled = "Open connect success but cancelled"};
  switch (ConnectTo(url, kTexts)) {
    case Connected::Ok: return OPEN_OK;
    case Connected::BadAddress: return OPEN_URL_CHECK_FAILED;
    case Connected::NoHook: return OPEN_SESSION_INVALID;
    case Connected::Canceled: return OPEN_CANCELED;
    default: return OPEN_FAILED;
  }
}

OpenResult CJobBase::OpenRequest() {
  CALL("OpenRequest");
  return OpenResultOf(OpenRequestOn(platform::http::Method::Get, false, "OpenRequest"));
}

OpenResult CJobBase::OpenDownloadRequest() {
  CALL("OpenDownloadRequest");
  return OpenResultOf(OpenRequestOn(platform::http::Method::Get, true, "OpenDownloadRequest"));
}

SendOutcome CJobBase::SendRequestWithProxy() {
  CALL("SendRequestWithProxy");
  const char* name = "contentlink::CJobBase::SendRequestWithProxy";
  // A 200 and a cancel are both settled by asking CanceledAfterSend, so a cancel raised while the
  // answer was under way still ends as SEND_CANCELED.
  auto sentOrCanceled = [&] { return CanceledAfterSend() ? SEND_CANCELED : SEND_OK; };
  const Exchanged got = SendThroughProxy(std::nullopt, std::string(), "WinHttpSendRequest failed");
  if (got.sent == Sent::Sent || got.sent == Sent::Canceled) return sentOrCanceled();
  if (got.retried) {
    // The second answer decides: a proxy that refuses the credentials is a status error.
    Log().LogError("[%s] Proxy Error", name);
    // Other outcomes of the second try, a time-out among them, become SEND_FAILED; SEND_TIMEOUT
    // comes only from a request that was not retried.
    return got.sent == Sent::HttpError || got.sent == Sent::ProxyAuthRequired ? SEND_HTTP_ERROR : SEND_FAILED;
  }
  switch (got.sent) {
    case Sent::Timeout: return SEND_TIMEOUT;
    case Sent::HttpError: return SEND_HTTP_ERROR;
    default: return SEND_FAILED;
  }
}

void CJobBase::GetContentsLength() {
  CALL("GetContentsLength");
  const char* name = "contentlink::CJobBase::GetContentsLength";
  if (!request_) return;
  const std::optional<uint64_t> length = request_->contentLength();
  // A missing length is no failure: 0 is stored and StartGet still goes on to the body, so 0 can
  // mean unknown as well as empty. The header is read again only to choose the log line.
  if (!length) {
    if (request_->header("Content-Length").empty()) Log().LogError("[%s] *** Unexpected Error @ PrintHeadres ***", name);
    else Log().LogError("[%s]::GetLastError() = %d", name, 0);
    contentLength_ = 0;
    return;
  }
  contentLength_ = *length;
  Log().LogDebug("[%s] length = %llu", name, static_cast<unsigned long long>(contentLength_));
}

// Both outputs are written together just before the true result; on false they keep what the
// caller had in them.
bool CJobBase::GetServerInfomation(const std::string& serverInformation, const std::string& listType,
                                   std::string& listUrl, int64_t& updateTime) {
  CALL("GetServerInfomation");
  const char* name = "contentlink::CJobBase::GetServerInfomation";
  Log().LogDebug("[%s] parse", name);
  const nlohmann::json info = platform::text::parseAnswerJson(serverInformation);
  if (info.is_discarded()) {
    Log().LogError("[%s] [%s]", name, "not JSON");
    return false;
  }
  Log().LogDebug("[%s] search content_list", name);
  // The order matters: operator[] on a constant object is undefined for a missing key, so contains
  // has to be asked first.
  if (!info.is_object() || !info.contains("content_list") || !info["content_list"].is_array()) return false;
  Log().LogDebug("[%s] get server", name);
  for (const nlohmann::json& entry : info["content_list"]) {
    if (!entry.is_object()) continue;
    // The comparison below stops at a terminator: "ABC1" agrees with "ABC2", but "AB" does not
    // agree with "ABC", and an empty listType agrees only with an empty type.
    const auto type = entry.find("list_type");
    if (type == entry.end() || !type->is_string()) continue;
    // Agreement in the first three characters, as the service's types are named.
    if (std::strncmp(type->get_ref<const std::string&>().c_str(), listType.c_str(), 3) != 0) continue;
    // The first agreeing entry decides. If its address or time is missing or no text, the search
    // ends with false and later entries of the same type are not tried.
    const auto url = entry.find("list_url");
    const auto update = entry.find("update_time");
    if (url == entry.end() || !url->is_string() || update == entry.end() || !update->is_string()) return false;
    Log().LogDebug("[%s] get server url", name);
    Log().LogDebug("[%s] get server update_time", name);
    const std::optional<int64_t> time = ParseUpdateTime(update->get_ref<const std::string&>());
    // A time that cannot be read cannot say whether the caller's copy is current.
    if (!time) {
      Log().LogError("[%s] update_time unreadable", name);
      return false;
    }
    listUrl = url->get<std::string>();
    updateTime = *time;
    return true;
  }
  return false;
}

int32_t CJobBase::StartGet(const std::string& url, const StepTexts& texts) {
  // The shared exit for failed steps: handles are closed before the result goes back. RESULT_ERROR
  // is the default, so the cancel cases must pass CANCEL themselves.
  auto end = [&](int32_t code, const char* message, int32_t result = RESULT_ERROR) {
    CloseHandle();
    SetError(code, message);
    return result;
  };
  switch (OpenConnect(url)) {
    case OPEN_OK: break;
    case OPEN_CANCELED: return end(codes::kCanceled, "Open Connect Canceled", CANCEL);
    case OPEN_URL_CHECK_FAILED:
      if (texts.reportsConnectChecks) return end(codes::kServerInformationInvalid, "Open Connect URL Check Fail");
      // With reportsConnectChecks off, a bad address goes on to the request opener and fails
      // there: the caller gets 1099 with the text of requestFailed instead of 1000.
      break;
    case OPEN_SESSION_INVALID:
      if (texts.reportsConnectChecks) return end(codes::kSessionInvalid, "Open Connect Session Handle Invalid");
      break;
    default: return end(codes::kStepFailed, texts.connectFailed);
  }
  switch (texts.download ? OpenDownloadRequest() : OpenRequest()) {
    case OPEN_OK: break;
    case OPEN_CANCELED: return end(codes::kCanceled, texts.requestCanceled, CANCEL);
    default: return end(codes::kStepFailed, texts.requestFailed);
  }
  switch (SendRequestWithProxy()) {
    // RESULT_CONTINUE leaves the request open for the body; from here on closing it is up to the
    // later steps.
    case SEND_OK: GetContentsLength(); return RESULT_CONTINUE;
    case SEND_CANCELED: return end(codes::kCanceled, "Send Request Canceled", CANCEL);
    case SEND_TIMEOUT: return end(codes::kTimeout, texts.timeout);
    // The HTTP status itself becomes the error code, so a 404 is reported as 404, below the
    // library's own codes from 1000 up.
    case SEND_HTTP_ERROR: return end(static_cast<int32_t>(status_), "Http Status Error");
    default: return end(codes::kStepFailed, "Send Request Error");
  }
}

void CJobBase::ProgressSend() const {
  if (callbacks_.onProgress) callbacks_.onProgress(GetProgress());
}

void CJobBase::ErrorSend() const {
  // This is the job's own pair of code and message, not the Windows function of the same name. It
  // must be sent before Clear, which drops the callbacks.
  const auto [code, message] = GetLastError();
  if (callbacks_.onError) callbacks_.onError(code, message);
}

}  // namespace contentlink
