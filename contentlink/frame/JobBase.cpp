#include "contentlink/frame/JobBase.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include <nlohmann/json.hpp>

#include "contentlink/base/ContentLists.h"
#include "contentlink/base/Log.h"

namespace contentlink {
namespace {

using platform::http::Transport;

constexpr int32_t kSendTimeoutMs = 30000;
constexpr int32_t kReceiveTimeoutMs = 30000;
// Name resolution and connection together never take longer.
constexpr int32_t kResolveBoundMs = 30000;

#define CALL(name) Log().LogDebug("[%s] Call", "contentlink::CJobBase::" name)
constexpr const char* kSendName = "contentlink::CJobBase::SendRequest";

// The retry rule: a time-out or a broken or refused connection, while attempts are left.
bool NeedsRetry(Transport last, int32_t retryCount, int32_t attempts) {
  const bool transient = last == Transport::Timeout || last == Transport::CannotConnect ||
                         last == Transport::ConnectionError || last == Transport::Resend;
  return transient && attempts < retryCount;
}

// The pause between two attempts, in short steps so that a cancel request ends it.
void Pause(int32_t milliseconds, const std::function<bool()>& cancel) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < until && !cancel())
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int32_t>(10, milliseconds)));
}

}  // namespace

const StepTexts kTextRequestTexts = {"Open Connect Create Connection Fail", true, false, "Open Request Fail",
                                     "Open Request Canceled", "Timeout"};

enum class CJobBase::Sent { Sent, Failed, Timeout, Canceled, HttpError, ProxyAuthRequired };

void CJobBase::Clear() {
  CALL("Clear");
  CloseHandle();
  file_.reset();
  connectSetting_ = nullptr;
  proxyCredential_ = nullptr;
  callbacks_ = {};
  getSession_ = nullptr;
  closeSession_ = nullptr;
  isCancel_ = nullptr;
  sessionSlot_ = nullptr;
  url_.reset();
  responseText_.clear();
  contentLength_ = 0;
  transferred_ = 0;
  errorCode_ = 0;
  errorMessage_ = "";
  cancelLogged_ = false;
}

// Logged once per request, not at every poll: a poll comes many times a second.
bool CJobBase::IsCancel() {
  const bool cancel = isCancel_ && isCancel_();
  if (cancel && !cancelLogged_) {
    Log().LogDebug("[%s] Call", "contentlink::CJobBase::IsCancel");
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
  const char* name = "contentlink::CJobBase::OpenSession";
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
  if (connectSetting_ && connectSetting_->useDecompression) {
    Log().LogDebug("[%s] Set Decompression feature.", name);
    options.acceptGzip = true;
  }
  *sessionSlot_ = std::make_unique<platform::http::Session>(std::move(options));
  if (IsCancel()) {
    Log().LogDebug("[%s] Open session success but canceld", name);
    CloseAllHandle();
    return OPEN_CANCELED;
  }
  return OPEN_OK;
}

OpenResult CJobBase::OpenConnect(const std::string& url) {
  CALL("OpenConnect");
  const char* name = "contentlink::CJobBase::OpenConnect";
  // Only http and https addresses within the length limits are taken.
  url_ = platform::http::splitUrl(url);
  if (!url_) {
    Log().LogError("[%s] WinHttpCrackUrl handle failed", name);
    return OPEN_URL_CHECK_FAILED;
  }
  if (!getSession_) return OPEN_SESSION_INVALID;
  SessionSlot* slot = getSession_();
  if (slot == nullptr || !*slot) {
    Log().LogError("[%s] WinHttpConnect handle failed", name);
    return OPEN_FAILED;
  }
  sessionSlot_ = slot;
  if (IsCancel()) {
    Log().LogDebug("[%s] Open connect success but cancelled", name);
    return OPEN_CANCELED;
  }
  return OPEN_OK;
}

OpenResult CJobBase::OpenGet(bool refresh, const char* name) {
  if (!url_ || sessionSlot_ == nullptr || !*sessionSlot_) {
    Log().LogError("[%s] WinHttpOpenRequest handle failed", name);
    return OPEN_FAILED;
  }
  // TLS follows the address's scheme, verified, for lists and downloads alike.
  request_ = platform::http::Request::open(**sessionSlot_, platform::http::Method::Get, url_->text);
  if (!request_) {
    Log().LogError("[%s] WinHttpOpenRequest handle failed", name);
    return OPEN_FAILED;
  }
  request_->setFollowRedirects(true);
  request_->setRefresh(refresh);
  request_->setCancelCheck([this] { return IsCancel(); });
  if (IsCancel()) {
    Log().LogDebug("[%s] Open request success but cancelled", name);
    return OPEN_CANCELED;
  }
  return OPEN_OK;
}

OpenResult CJobBase::OpenRequest() {
  CALL("OpenRequest");
  return OpenGet(false, "contentlink::CJobBase::OpenRequest");
}

OpenResult CJobBase::OpenDownloadRequest() {
  CALL("OpenDownloadRequest");
  return OpenGet(true, "contentlink::CJobBase::OpenDownloadRequest");
}

CJobBase::Sent CJobBase::SendRequest() {
  CALL("SendRequest");
  if (!request_) return Sent::Failed;
  const int32_t retryCount = connectSetting_ ? std::max(0, connectSetting_->retryCount) : 5;
  const int32_t retryInterval = connectSetting_ ? std::max(0, connectSetting_->retryInterval) : 1000;
  if (proxyCredential_) request_->setProxyCredentials(proxyCredential_->userName, proxyCredential_->password);
  int32_t status = 0;
  for (int32_t attempt = 0;;) {
    if (IsCancel()) return Sent::Canceled;
    const platform::http::SendResult sent = request_->send();
    if (sent.ok()) {
      status = sent.status;
      break;
    }
    if (sent.transport == Transport::Canceled) return Sent::Canceled;
    if (NeedsRetry(sent.transport, retryCount, attempt)) {
      ++attempt;
      Log().LogDebug("[%s] retryCount = %d", kSendName, attempt);
      Pause(retryInterval, [this] { return IsCancel(); });
      continue;
    }
    if (sent.transport == Transport::Timeout) {
      Log().LogError("[%s] WinHttpSendRequest failed::Timeout", kSendName);
      return Sent::Timeout;
    }
    Log().LogError("[%s] WinHttpSendRequest failed result=%s (%s)", kSendName,
                   platform::http::transportName(sent.transport), sent.detail.c_str());
    return Sent::Failed;
  }
  lastStatus_ = static_cast<uint32_t>(status);
  Log().LogDebug("[%s] status = %d size = %llu", kSendName, status,
                 static_cast<unsigned long long>(request_->contentLength().value_or(0)));
  if (status == 407) return Sent::ProxyAuthRequired;
  if (status == 200) return Sent::Sent;
  Log().LogError("[%s] not HTTP_STATUS_OK", kSendName);
  return Sent::HttpError;
}

SendOutcome CJobBase::SendRequestWithProxy() {
  CALL("SendRequestWithProxy");
  const char* name = "contentlink::CJobBase::SendRequestWithProxy";
  auto sentOrCanceled = [&] {
    if (IsCancel()) {
      Log().LogInfo("[%s] Send request success but cancelled", name);
      return SEND_CANCELED;
    }
    return SEND_OK;
  };
  switch (SendRequest()) {
    case Sent::Failed: return SEND_FAILED;
    case Sent::Timeout: return SEND_TIMEOUT;
    case Sent::HttpError: return SEND_HTTP_ERROR;
    case Sent::Sent:
    case Sent::Canceled: return sentOrCanceled();
    case Sent::ProxyAuthRequired: break;
  }
  // The proxy wants credentials: offer the kept ones (empty without) and send
  // once more; that answer decides.
  request_->setProxyCredentials(proxyCredential_ ? proxyCredential_->userName : "",
                                proxyCredential_ ? proxyCredential_->password : "");
  switch (SendRequest()) {
    case Sent::Sent:
    case Sent::Canceled: return sentOrCanceled();
    case Sent::HttpError:
    case Sent::ProxyAuthRequired:
      Log().LogError("[%s] Proxy Error", name);
      return SEND_HTTP_ERROR;
    default:
      Log().LogError("[%s] Proxy Error", name);
      return SEND_FAILED;
  }
}

void CJobBase::GetContentsLength() {
  CALL("GetContentsLength");
  const char* name = "contentlink::CJobBase::GetContentsLength";
  if (!request_) return;
  const std::optional<uint64_t> length = request_->contentLength();
  if (!length) {
    if (request_->header("Content-Length").empty()) Log().LogError("[%s] *** Unexpected Error @ PrintHeadres ***", name);
    else Log().LogError("[%s]::GetLastError() = %d", name, 0);
    contentLength_ = 0;
    return;
  }
  contentLength_ = *length;
  Log().LogDebug("[%s] length = %llu", name, static_cast<unsigned long long>(contentLength_));
}

int32_t CJobBase::ContinueStringDownload() {
  CALL("ContinueStringDownload");
  const char* name = "contentlink::CJobBase::ContinueStringDownload";
  auto canceled = [&] {
    CloseHandle();
    SetError(codes::kCanceled, "Data Download Canceled");
    return CANCEL;
  };
  auto failed = [&] {
    CloseHandle();
    SetError(codes::kStepFailed, "Data Download Error");
    return RESULT_ERROR;
  };
  if (IsCancel()) return canceled();
  if (!request_) return failed();
  while (true) {
    std::string chunk;
    const platform::http::ReadResult read = request_->read(chunk);
    if (read.transport == Transport::Canceled) return canceled();
    if (!read.ok()) {
      Log().LogError("[%s] Error %s in WinHttpReadData.", name, read.detail.c_str());
      return failed();
    }
    if (read.size == 0) break;
    transferred_ += read.size;
    responseText_.append(chunk, 0, chunk.find('\0'));
  }
  // The body has ended: a text shorter than its Content-Length is broken, not
  // to be waited for. A decoded body is checked by the layer on the wire.
  if (!request_->decodesBody() && transferred_ < contentLength_) {
    Log().LogError("[%s] body ended after %llu of %llu bytes", name, static_cast<unsigned long long>(transferred_),
                   static_cast<unsigned long long>(contentLength_));
    return failed();
  }
  CloseHandle();
  return RESULT_OK;
}

bool CJobBase::OpenOutputFile(const std::string& path) {
  file_ = std::make_unique<platform::fs::AtomicOutputFile>(path);
  if (file_->open()) return true;
  file_.reset();
  return false;
}

int32_t CJobBase::ContinueFileDownload() {
  CALL("ContinueFileDownload");
  const char* name = "contentlink::CJobBase::ContinueFileDownload";
  // A download that does not end whole leaves nothing under its name.
  auto fail = [&](int32_t code, const char* message) {
    file_.reset();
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
    if (!file_ || !file_->commit()) {
      Log().LogError("[%s] Error in WriteFile.", name);
      return fail(codes::kWriteFailed, "File Write Error");
    }
    file_.reset();
    CloseHandle();
    return RESULT_OK;
  }
  if (!file_ || !file_->write(chunk.data(), chunk.size())) {
    Log().LogError("[%s] Error in WriteFile.", name);
    return fail(codes::kWriteFailed, "File Write Error");
  }
  transferred_ += chunk.size();
  return RESULT_CONTINUE;
}

bool CJobBase::GetServerInfomation(const std::string& serverInformation, const std::string& listType,
                                   std::string& listUrl, int64_t& updateTime) {
  CALL("GetServerInfomation");
  const char* name = "contentlink::CJobBase::GetServerInfomation";
  Log().LogDebug("[%s] parse", name);
  const nlohmann::json info = nlohmann::json::parse(serverInformation, nullptr, false);
  if (info.is_discarded()) {
    Log().LogError("[%s] [%s]", name, "not JSON");
    return false;
  }
  Log().LogDebug("[%s] search content_list", name);
  if (!info.is_object() || !info.contains("content_list") || !info["content_list"].is_array()) return false;
  Log().LogDebug("[%s] get server", name);
  for (const nlohmann::json& entry : info["content_list"]) {
    if (!entry.is_object()) continue;
    const auto type = entry.find("list_type");
    if (type == entry.end() || !type->is_string()) continue;
    // Agreement in the first three characters, as the service's types are named.
    if (std::strncmp(type->get_ref<const std::string&>().c_str(), listType.c_str(), 3) != 0) continue;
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
    case SEND_OK: GetContentsLength(); return RESULT_CONTINUE;
    case SEND_CANCELED: return end(codes::kCanceled, "Send Request Canceled", CANCEL);
    case SEND_TIMEOUT: return end(codes::kTimeout, texts.timeout);
    case SEND_HTTP_ERROR: return end(static_cast<int32_t>(lastStatus_), "Http Status Error");
    default: return end(codes::kStepFailed, "Send Request Error");
  }
}

int32_t CJobBase::GetProgress() const {
  if (contentLength_ == 0) return 0;
  const double percent = static_cast<double>(transferred_) / static_cast<double>(contentLength_) * 100.0;
  return static_cast<int32_t>(std::min(percent, 100.0));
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

void CJobBase::ProgressSend() const {
  if (callbacks_.onProgress) callbacks_.onProgress(GetProgress());
}

void CJobBase::ErrorSend() const {
  if (callbacks_.onError) callbacks_.onError(errorCode_, errorMessage_);
}

}  // namespace contentlink
