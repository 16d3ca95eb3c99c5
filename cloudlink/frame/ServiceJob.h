#pragma once
// What the cloud client's service jobs share: the frame's steps (open,
// send with the service-error retry, the answer read inside Run, the
// redirect target) and the four success forms; and the job of each request
// kind, one a file.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "cloudlink/base/Log.h"
#include "cloudlink/frame/CloudJobs.h"
#include "cloudlink/frame/JobBase.h"
#include "platform/client/ObjectHandles.h"
#include "platform/text/BoundedJson.h"

namespace cloudlink {

namespace servicejob {
inline std::string pe(const std::string& text) { return platform::http::percentEncode(text); }
inline void call(const char* name, bool info = false) {
  if (info) Log().LogInfo("[%s] Call", name);
  else Log().LogDebug("[%s] Call", name);
}
}  // namespace servicejob

// The base of every service job.
class CServiceJob : public CJobBase {
 public:
  explicit CServiceJob(const char* name) : name_(name) {}
  void Clear() override {
    slot_ = RequestSlot{};
    kept_.clear();
    message_.clear();
    CJobBase::Clear();
  }
  void SetProperties(const RequestSlot& slot) override {
    CJobBase::SetProperties(slot);
    slot_ = slot;
  }
  void Progress() override { ProgressSend(callbacks_.onProgress); }
  void Error() override { ErrorSend(callbacks_.onError); }

 protected:
  enum class Opener { Download, Post, Put, Delete };

  const std::string& ServiceUrl() const {
    static const std::string none;
    return serverConfig_ ? serverConfig_->serviceUrl : none;
  }
  bool NotInitialized() {
    if (!ServiceUrl().empty()) return false;
    SetError(codes::kNotInitialized, "not initialized");
    return true;
  }
  // A message that is not one of the fixed texts lives as long as the job's answer.
  void SetOwnError(int32_t code, std::string message) {
    message_ = std::move(message);
    SetError(code, message_.c_str());
  }
  // The connection and the request opener; the result of the job when they fail, else RESULT_CONTINUE.
  int32_t Open(const std::string& url, Opener opener, const char* failed = "Open Request Failed",
               const char* canceled = "Open Request Canceled") {
    switch (OpenConnect(url)) {
      case OPEN_OK: break;
      case OPEN_FAILED: return Fail(codes::kStepFailed, "Open Connect Failed");
      case OPEN_CANCELED: return Fail(codes::kCanceled, "Open Connect Canceled");
    }
    OpenResult r = OPEN_FAILED;
    switch (opener) {
      case Opener::Download: r = OpenDownloadRequest(); break;
      case Opener::Post: r = OpenPostRequest(); break;
      case Opener::Put: r = OpenPutRequest(); break;
      case Opener::Delete: r = OpenDeleteRequest(); break;
    }
    if (r == OPEN_FAILED) return Fail(codes::kStepFailed, failed);
    if (r == OPEN_CANCELED) return Fail(codes::kCanceled, canceled);
    return RESULT_CONTINUE;
  }
  int32_t Fail(int32_t code, const char* message) {
    DropFile();
    CloseHandle();
    SetError(code, message);
    return code == codes::kCanceled ? CANCEL : RESULT_ERROR;
  }
  int32_t FailStatus(const char* message) { return Fail(GetStatusCode(), message); }

  // A GET sent again after a service error, at most retryCount times more.
  // Each attempt sets its headers afresh.
  SendOutcome SendGetWithRetry(const std::string& header, bool* exhausted) {
    const int32_t limit = connectSetting_ ? connectSetting_->retryCount : 5;
    const int32_t interval = connectSetting_ ? connectSetting_->retryInterval : 1000;
    *exhausted = false;
    for (int32_t retries = 0;; ++retries) {
      servicejob::call("cloudlink::CJobBase::SendGetRequestWithProxy");
      const SendOutcome sent = SendGetRequestWithProxy(header);
      if (sent != SEND_SERVER_ERROR) return sent;
      if (retries >= limit) {
        *exhausted = true;
        return sent;
      }
      responseText_.clear();
      Pause(interval);
      Progress();
    }
  }

  // The answer read inside Run, parsed; its text members in `out`.
  int32_t ReadJson(const char* readFailed, std::initializer_list<std::pair<const char*, std::string*>> out) {
    responseText_.clear();
    while (true) {
      std::string chunk;
      const platform::http::ReadResult read = request_->read(chunk);
      if (read.transport == platform::http::Transport::Canceled) return Fail(codes::kCanceled, "Job was Cancelled.");
      if (!read.ok()) {
        Log().LogError("[%s] WinHttpReadData returns error: %s", name_, read.detail.c_str());
        return Fail(codes::kStepFailed, readFailed);
      }
      if (read.size == 0) break;
      Log().LogDebug("[%s] [dwSize=%zu]", name_, read.size);
      responseText_.append(chunk, 0, chunk.find('\0'));
    }
    const nlohmann::json body = platform::text::parseAnswerJson(responseText_);
    for (const auto& [key, into] : out) {
      if (!body.is_object() || !body.contains(key) || !body[key].is_string()) {
        Log().LogError("[%s] JSON response error [%s]", name_, body.is_discarded() ? "not JSON" : key);
        return Fail(1000, "JSON response ignore");
      }
      *into = body[key].get<std::string>();
    }
    return RESULT_CONTINUE;
  }

  // The send of the authorization and picker requests, whose answer is a redirect read here.
  int32_t SendForRedirect(const std::string& header) {
    if (!DisableRedirects()) return Fail(codes::kStepFailed, "Failed to disable redirection");
    bool exhausted = false;
    switch (SendGetWithRetry(header, &exhausted)) {
      case SEND_OK:
      case SEND_AUTHORIZE_REQUIRED:
      case SEND_PERMISSION_DENIED: break;
      case SEND_FAILED: return Fail(codes::kStepFailed, "Send Get Request with Proxy Failed");
      case SEND_CANCELED: return Fail(codes::kCanceled, "Send Get Request with Proxy Canceled");
      case SEND_HTTP_ERROR: return FailStatus("Http Status Error.");
      case SEND_ACCEPTED: return FailStatus("Http Status Ignore");
      case SEND_SERVER_ERROR: return FailStatus("Send Get Request with Proxy Retry times over.");
      case SEND_TIMEOUT: return Fail(codes::kTimeout, "Send Get Request with Proxy Timeout");
    }
    return RESULT_CONTINUE;
  }
  // The target goes to the caller to be opened: only an address the service may hand out.
  int32_t TakeRedirect() {
    kept_ = request_ ? request_->header("Location") : std::string();
    if (!kept_.empty() && !HandedOutAddressAllowed(ServiceUrl(), kept_)) {
      Log().LogError("[%s] redirect address refused", name_);
      kept_.clear();
    }
    if (kept_.empty()) return Fail(codes::kStepFailed, "get redirect url failed.");
    return RESULT_CONTINUE;
  }
  int32_t EndWithOneStep() {
    contentLength_ = 1;
    return RESULT_CONTINUE;
  }
  int32_t OneStepContinue() {
    CloseHandle();
    transferred_ = 1;
    return RESULT_OK;
  }

  void SuccessNothing() {
    if (callbacks_.onSuccess) reinterpret_cast<void (*)()>(callbacks_.onSuccess)();
  }
  // Strict: a text that is not JSON is answered through onError. Lenient: an
  // empty answer is an empty object; a text that is not JSON is still an error.
  // `vet` may change the parsed answer before the caller sees it.
  void SuccessObject(bool lenient, const std::function<void(nlohmann::json&)>& vet = {}) {
    if (!callbacks_.onSuccess) return;
    platform::client::ObjectHandle handle = nullptr;
    try {
      handle = Converter().CreateRoot(lenient && responseText_.empty() ? std::string("{}") : responseText_);
    } catch (const std::exception& e) {
      SetOwnError(1098, e.what());
      Error();
      return;
    }
    if (vet) vet(*(*handle)->owned);
    reinterpret_cast<void (*)(CLOUDLINK_Object)>(callbacks_.onSuccess)(handle);
  }
  void SuccessText() {
    if (callbacks_.onSuccess) reinterpret_cast<void (*)(const char*)>(callbacks_.onSuccess)(kept_.c_str());
  }

  const char* name_;
  RequestSlot slot_;
  std::string kept_;
  std::string message_;
};

// The picker address of the last authorization, for the picker job.
std::string& AuthorizedPickerUrl();

std::unique_ptr<CJobBase> MakeInitializeJob();
std::unique_ptr<CJobBase> MakeServiceListJob();
std::unique_ptr<CJobBase> MakeAuthorizeJob();
std::unique_ptr<CJobBase> MakeFilePickerJob();
std::unique_ptr<CJobBase> MakeContentsListJob();
// The user and logout requests: `path` below the service, a DELETE for the logout.
std::unique_ptr<CJobBase> MakeAccountJob(const char* name, const char* path, bool logout);
std::unique_ptr<CJobBase> MakeContentJob();
std::unique_ptr<CJobBase> MakePostContentJob();
std::unique_ptr<CJobBase> MakeMakeFolderJob();

}  // namespace cloudlink
