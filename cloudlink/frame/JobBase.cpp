#include "cloudlink/frame/JobBase.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <nlohmann/json.hpp>

#include "cloudlink/base/Log.h"
#include "cloudlink/frame/NimboAccessor.h"
#include "platform/client/ObjectHandles.h"

namespace cloudlink {
namespace {

using platform::http::Transport;

constexpr int32_t kSendTimeoutMs = 30000;
constexpr int32_t kReceiveTimeoutMs = 30000;
// Name resolution and connection together never take longer.
constexpr int32_t kResolveBoundMs = 30000;
// A service error body is read up to this size; more is not an error body.
constexpr size_t kMaxErrorBody = 1 << 20;
constexpr size_t kUploadChunk = 1024;

void defaultPause(int32_t milliseconds, const std::function<bool()>& cancel) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < until && !(cancel && cancel()))
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int32_t>(10, milliseconds)));
}

RetryPause& pause() {
  static RetryPause current = defaultPause;
  return current;
}

bool needsRetry(Transport t) {
  return t == Transport::Timeout || t == Transport::CannotConnect || t == Transport::ConnectionError ||
         t == Transport::Resend;
}

#define CALL(name) Log().LogDebug("[%s] Call", "cloudlink::CJobBase::" name)
constexpr const char* kSendName = "cloudlink::CJobBase::SendRequest";

}  // namespace

enum class CJobBase::Sent { Sent, Failed, Timeout, Canceled, HttpError, Accepted, ServerError, AuthorizeRequired,
                            PermissionDenied, ProxyAuthRequired };

ScopedRetryPause::ScopedRetryPause(RetryPause replacement) : previous_(std::move(pause())) {
  pause() = std::move(replacement);
}
ScopedRetryPause::~ScopedRetryPause() { pause() = std::move(previous_); }

CJobBase::~CJobBase() { CloseFile(); }

void CJobBase::Clear() {
  CALL("Clear");
  CloseHandle();
  CloseFile();
  serverConfig_ = nullptr;
  connectSetting_ = nullptr;
  proxyCredential_ = nullptr;
  getSession_ = nullptr;
  closeSession_ = nullptr;
  isCancel_ = nullptr;
  sessionSlot_ = nullptr;
  responseText_.clear();
  contentLength_ = 0;
  transferred_ = 0;
  errorCode_ = 0;
  errorMessage_ = "";
  status_ = 0;
  redirectsDisabled_ = false;
  cancelLogged_ = false;
}

// Logged once per request, not at every poll: a poll comes many times a second.
bool CJobBase::IsCancel() {
  const bool cancel = isCancel_ && isCancel_();
  if (cancel && !cancelLogged_) {
    Log().LogDebug("[%s] Call", "cloudlink::CJobBase::IsCancel");
    cancelLogged_ = true;
  }
  return cancel;
}

SessionSlot* CJobBase::GetSessionHandle() {
  CALL("GetSessionHandle");
  sessionSlot_ = getSession_ ? getSession_() : nullptr;
  return sessionSlot_;
}

OpenResult CJobBase::OpenSession(const std::string& userAgent) {
  CALL("OpenSession");
  const char* name = "cloudlink::CJobBase::OpenSession";
  if (!getSession_ || GetSessionHandle() == nullptr) {
    Log().LogError("[%s] Handle Get Error", name);
    return OPEN_FAILED;
  }
  platform::http::SessionOptions options;
  options.userAgent = userAgent;
  options.connectTimeoutMs = connectSetting_ ? connectSetting_->timeout : 5000;
  options.sendTimeoutMs = kSendTimeoutMs;
  options.receiveTimeoutMs = kReceiveTimeoutMs;
  options.resolveTimeoutMs = kResolveBoundMs;
  options.proxy = platform::http::ProxyMode::Environment;
  // An earlier session is closed, not leaked, when Initialize opens a new one.
  if (*sessionSlot_ && closeSession_) closeSession_();
  *sessionSlot_ = std::make_unique<platform::http::Session>(std::move(options));
  if (IsCancel()) {
    Log().LogDebug("[%s] Open request success but cancelled", name);
    CloseAllHandle();
    return OPEN_CANCELED;
  }
  return OPEN_OK;
}

OpenResult CJobBase::OpenConnect(const std::string& url) {
  CALL("OpenConnect");
  const char* name = "cloudlink::CJobBase::OpenConnect";
  url_ = platform::http::splitUrl(url);
  if (!url_) {
    Log().LogError("[%s] WinHttpCrackUrl handle failed", name);
    return OPEN_FAILED;
  }
  SessionSlot* slot = getSession_ ? getSession_() : nullptr;
  if (slot == nullptr || !*slot) {
    Log().LogError("[%s] WinHttpOpenRequest handle failed", name);
    return OPEN_FAILED;
  }
  sessionSlot_ = slot;
  if (IsCancel()) {
    Log().LogDebug("[%s] Open request success but cancelled", name);
    return OPEN_CANCELED;
  }
  return OPEN_OK;
}

OpenResult CJobBase::OpenRequest(platform::http::Method method) {
  const char* name = "cloudlink::CJobBase::OpenRequest";
  if (!url_ || sessionSlot_ == nullptr || !*sessionSlot_) {
    Log().LogError("[%s] WinHttpOpenRequest handle failed", name);
    return OPEN_FAILED;
  }
  // TLS follows the address's scheme, for every verb.
  request_ = platform::http::Request::open(**sessionSlot_, method, url_->text);
  if (!request_) {
    Log().LogError("[%s] WinHttpOpenRequest handle failed", name);
    return OPEN_FAILED;
  }
  request_->setFollowRedirects(true);
  request_->setCancelCheck([this] { return IsCancel(); });
  if (method == platform::http::Method::Get) request_->setRefresh(true);
  if (IsCancel()) {
    Log().LogDebug("[%s] Open request success but cancelled", name);
    return OPEN_CANCELED;
  }
  if (!SetProxy()) {
    Log().LogError("[%s] Set Proxy failed", name);
    return OPEN_FAILED;
  }
  return OPEN_OK;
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

bool CJobBase::DisableRedirects() {
  CALL("DisableRedirects");
  if (!request_) return false;
  request_->setFollowRedirects(false);
  redirectsDisabled_ = true;
  return true;
}

CJobBase::Sent CJobBase::SendRequest(bool awaitAnswer, uint64_t totalLength, const std::string& extraHeader) {
  CALL("SendRequest");
  if (!request_) return Sent::Failed;
  const int32_t retryCount = connectSetting_ ? std::max(0, connectSetting_->retryCount) : 5;
  const int32_t retryInterval = connectSetting_ ? std::max(0, connectSetting_->retryInterval) : 1000;
  if (proxyCredential_) request_->setProxyCredentials(proxyCredential_->userName, proxyCredential_->password);
  if (!extraHeader.empty()) {
    const size_t colon = extraHeader.find(':');
    if (colon == std::string::npos) return Sent::Failed;
    // Set, not added: a retry sends the header once, as the first attempt did.
    request_->setHeader(extraHeader.substr(0, colon), extraHeader.substr(extraHeader.find_first_not_of(' ', colon + 1)));
  }
  const std::optional<uint64_t> body = awaitAnswer ? std::nullopt : std::optional<uint64_t>(totalLength);
  for (int32_t attempt = 0;;) {
    if (IsCancel()) return Sent::Canceled;
    const platform::http::SendResult sent = request_->send(body);
    if (sent.ok()) {
      status_ = sent.status;
      break;
    }
    if (sent.transport == Transport::Canceled) return Sent::Canceled;
    if (needsRetry(sent.transport) && attempt < retryCount) {
      ++attempt;
      Log().LogDebug("[%s] retryCount = %d", kSendName, attempt);
      pause()(retryInterval, [this] { return IsCancel(); });
      continue;
    }
    if (sent.transport == Transport::Timeout) {
      Log().LogError("[%s] WinHttpSendRequest failed::Timeout", kSendName);
      return Sent::Timeout;
    }
    Log().LogError("[%s] WinHttpSendRequest failed. result=%s (%s)", kSendName,
                   platform::http::transportName(sent.transport), sent.detail.c_str());
    return Sent::Failed;
  }
  if (!awaitAnswer) {
    contentLength_ = totalLength;
    return Sent::Sent;
  }
  const std::optional<uint64_t> length = request_->contentLength();
  Log().LogDebug("[%s] status = %d size = %llu", kSendName, status_,
                 static_cast<unsigned long long>(length.value_or(0)));
  return Classify(status_);
}

CJobBase::Sent CJobBase::Classify(int32_t status) {
  switch (status / 100) {
    case 2:
      return status == 202 ? Sent::Accepted : Sent::Sent;
    case 3:
      if (redirectsDisabled_) return Sent::Sent;
      // A redirect that was not followed (refused, or without a target) is no answer to parse.
      Log().LogError("[%s] redirect not followed, status = %d", kSendName, status);
      return Sent::HttpError;
    case 4:
      Log().LogError("[%s] not HTTP_STATUS_OK", kSendName);
      return status == 407 ? Sent::ProxyAuthRequired : Sent::HttpError;
    case 5: {
      const int32_t code = GetServerErrorCode(status);
      if (status == 504) return Sent::ServerError;
      if (status != 500) return Sent::HttpError;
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
    default:
      return Sent::Sent;
  }
}

SendOutcome CJobBase::SendRequestWithProxy(bool awaitAnswer, uint64_t totalLength, const std::string& extraHeader) {
  CALL("SendRequestWithProxy");
  const char* name = "cloudlink::CJobBase::SendRequestWithProxy";
  auto sentOrCanceled = [&] {
    if (IsCancel()) {
      Log().LogInfo("[%s] Send request success but cancelled", name);
      return SEND_CANCELED;
    }
    return SEND_OK;
  };
  switch (SendRequest(awaitAnswer, totalLength, extraHeader)) {
    case Sent::Failed: return SEND_FAILED;
    case Sent::Timeout: return SEND_TIMEOUT;
    case Sent::HttpError: return SEND_HTTP_ERROR;
    case Sent::Accepted: return SEND_ACCEPTED;
    case Sent::ServerError: return SEND_SERVER_ERROR;
    case Sent::AuthorizeRequired: return SEND_AUTHORIZE_REQUIRED;
    case Sent::PermissionDenied: return SEND_PERMISSION_DENIED;
    case Sent::Sent:
    case Sent::Canceled: return sentOrCanceled();
    case Sent::ProxyAuthRequired: break;
  }
  // The proxy wants credentials: offer the kept ones (empty without) for the
  // scheme it names, and send once more.
  CALL("SendRequestWithProxyRequest");
  request_->setProxyCredentials(proxyCredential_ ? proxyCredential_->userName : "",
                                proxyCredential_ ? proxyCredential_->password : "");
  if (SendRequest(awaitAnswer, totalLength, extraHeader) != Sent::Sent) {
    Log().LogError("[%s] Proxy Error, status = %d", name, status_);
    return SEND_FAILED;
  }
  return sentOrCanceled();
}

SendOutcome CJobBase::SendGetRequestWithProxy(const std::string& extraHeader) {
  return SendRequestWithProxy(true, 0, extraHeader);
}
SendOutcome CJobBase::SendDeleteRequestWithProxy(const std::string& extraHeader) {
  return SendRequestWithProxy(true, 0, extraHeader);
}
SendOutcome CJobBase::SendPostRequestWithProxy(const std::string& extraHeader) {
  return SendRequestWithProxy(false, responseText_.size(), extraHeader);
}
SendOutcome CJobBase::SendPutRequestWithProxy(uint64_t bodyLength, const std::string& extraHeader) {
  return SendRequestWithProxy(false, bodyLength, extraHeader);
}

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

int32_t CJobBase::GetServerErrorCode(int32_t status) {
  CALL("GetServerErrorCode");
  const char* name = "cloudlink::CJobBase::GetServerErrorCode";
  if (status != 500 || !request_) return 0;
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
  const nlohmann::json body = nlohmann::json::parse(responseText_, nullptr, false);
  const nlohmann::json* code = body.is_object() && body.contains("code") ? &body["code"] : nullptr;
  if (code != nullptr && code->is_string()) return static_cast<int32_t>(std::strtol(code->get<std::string>().c_str(), nullptr, 10));
  if (code != nullptr && code->is_number()) return platform::client::ObjectConverter::toInt32(*code);
  Log().LogError("[%s] JSON response error [%s]", name, body.is_discarded() ? "not JSON" : "no code");
  return 0;
}

int32_t CJobBase::ContinueStringDownload() {
  CALL("ContinueStringDownload");
  const char* name = "cloudlink::CJobBase::ContinueStringDownload";
  auto canceled = [&] {
    CloseHandle();
    SetError(codes::kCanceled, "Data Download Canceled");
    return CANCEL;
  };
  if (IsCancel()) return canceled();
  if (!request_) {
    SetError(codes::kStepFailed, "Data Download Error");
    return RESULT_ERROR;
  }
  while (true) {
    std::string chunk;
    const platform::http::ReadResult read = request_->read(chunk);
    if (read.transport == Transport::Canceled) return canceled();
    if (!read.ok()) {
      Log().LogError("[%s] Error %s in WinHttpReadData.", name, read.detail.c_str());
      CloseHandle();
      SetError(codes::kStepFailed, "Data Download Error");
      return RESULT_ERROR;
    }
    if (read.size == 0) break;
    transferred_ += read.size;
    responseText_.append(chunk, 0, chunk.find('\0'));
  }
  // The body has ended: a text shorter than its Content-Length is broken, not to be waited for.
  if (transferred_ < contentLength_) {
    Log().LogError("[%s] body ended after %llu of %llu bytes", name, static_cast<unsigned long long>(transferred_),
                   static_cast<unsigned long long>(contentLength_));
    CloseHandle();
    SetError(codes::kStepFailed, "Data Download Error");
    return RESULT_ERROR;
  }
  CloseHandle();
  return RESULT_OK;
}

int32_t CJobBase::ContinueFileDownload() {
  CALL("ContinueFileDownload");
  const char* name = "cloudlink::CJobBase::ContinueFileDownload";
  auto fail = [&](int32_t code, const char* message) {
    CloseFile();
    CloseHandle();
    SetError(code, message);
    return code == codes::kCanceled ? CANCEL : RESULT_ERROR;
  };
  if (IsCancel()) return fail(codes::kCanceled, "File Download Canceled");
  if (!request_) return fail(codes::kStepFailed, "File Download Error");
  std::string chunk;
  const platform::http::ReadResult read = request_->read(chunk);
  if (read.transport == Transport::Canceled) return fail(codes::kCanceled, "File Download Canceled");
  if (!read.ok()) {
    Log().LogError("[%s] Error %s in WinHttpReadData.", name, read.detail.c_str());
    return fail(codes::kStepFailed, "File Download Error");
  }
  if (read.size == 0) {
    CloseFile();
    CloseHandle();
    return RESULT_OK;
  }
  if (file_ == nullptr || std::fwrite(chunk.data(), 1, chunk.size(), file_) != chunk.size()) {
    Log().LogError("[%s] Error in WriteFile.", name);
    return fail(codes::kInternal, "File Write Error");
  }
  transferred_ += chunk.size();
  return RESULT_CONTINUE;
}

int32_t CJobBase::ContinueStringUpload() {
  CALL("ContinueStringUpload");
  const char* name = "cloudlink::CJobBase::ContinueStringUpload";
  if (IsCancel()) {
    CloseHandle();
    SetError(codes::kCanceled, "Data Upload Canceled");
    return CANCEL;
  }
  auto failed = [&] {
    CloseHandle();
    SetError(codes::kStepFailed, "Data Upload Error");
    return RESULT_ERROR;
  };
  if (!request_) return failed();
  const size_t size = static_cast<size_t>(std::min<uint64_t>(responseText_.size(), contentLength_));
  if (!request_->write(responseText_.data(), size).ok()) return failed();
  transferred_ += size;
  if (transferred_ < contentLength_) return RESULT_CONTINUE;
  const platform::http::SendResult answer = request_->receive();
  if (!answer.ok()) return failed();
  status_ = answer.status;
  Log().LogDebug("[%s] status=%d", name, status_);
  CloseHandle();
  if (status_ == 200) return RESULT_OK;
  Log().LogError("[%s] POST ERROR", name);
  SetError(status_, "Http Status Error at Data Upload Continue.");
  return RESULT_STATUS_ERROR;
}

int32_t CJobBase::ContinueFileUpload() {
  CALL("ContinueFileUpload");
  const char* name = "cloudlink::CJobBase::ContinueFileUpload";
  auto fail = [&](int32_t code, const char* message) {
    CloseFile();
    CloseHandle();
    SetError(code, message);
    return code == codes::kCanceled ? CANCEL : RESULT_ERROR;
  };
  if (IsCancel()) return fail(codes::kCanceled, "File Upload Canceled");
  if (!request_ || file_ == nullptr) return fail(codes::kStepFailed, "File Upload Error");
  char buffer[kUploadChunk];
  const size_t want = static_cast<size_t>(std::min<uint64_t>(kUploadChunk, contentLength_ - std::min(transferred_, contentLength_)));
  const size_t got = std::fread(buffer, 1, want, file_);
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

int32_t CJobBase::GetProgress() const {
  if (contentLength_ == 0) return 0;
  const double percent = static_cast<double>(transferred_) / static_cast<double>(contentLength_) * 100.0;
  return static_cast<int32_t>(std::min(percent, 100.0));
}

std::string CJobBase::CreateAuthorizationHeader() const {
  return "Authorization: Bearer " + NimboAccessor::GetInstance().GetAccessToken();
}

void CJobBase::CloseHandle() { request_.reset(); }

void CJobBase::CloseAllHandle() {
  CALL("CloseAllHandle");
  CloseHandle();
  if (sessionSlot_ != nullptr && closeSession_) {
    closeSession_();
    sessionSlot_ = nullptr;
  }
}

void CJobBase::Pause(int32_t milliseconds) {
  pause()(std::max(0, milliseconds), [this] { return IsCancel(); });
}

void CJobBase::CloseFile() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

void CJobBase::ProgressSend(CLOUDLINK_ProgressCallback callback) const {
  if (callback) callback(GetProgress());
}

void CJobBase::ErrorSend(CLOUDLINK_ErrorCallback callback) const {
  if (callback) callback(errorCode_, errorMessage_);
}

}  // namespace cloudlink
