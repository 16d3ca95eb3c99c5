#include "cloudlink/frame/CloudJobs.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "cloudlink/authorization/ZephSystem.h"
#include "cloudlink/base/Log.h"
#include "cloudlink/base/TextConvert.h"
#include "cloudlink/frame/NimboAccessor.h"
#include "platform/text/BoundedJson.h"

namespace cloudlink {
namespace {

using nlohmann::json;
using platform::http::percentEncode;

constexpr char kScope[] = "wjp.sse.nimbo";

std::string pe(const std::string& text) { return percentEncode(text); }

void call(const char* name, bool info = false) {
  if (info) Log().LogInfo("[%s] Call", name);
  else Log().LogDebug("[%s] Call", name);
}

// What the service jobs share: the frame's steps and the success forms.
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
  // Common steps 4 and 5; the result of the job when they fail, else RESULT_CONTINUE.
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
      call("cloudlink::CJobBase::SendGetRequestWithProxy");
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
    const json body = platform::text::parseAnswerJson(responseText_);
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
  void SuccessObject(bool lenient, const std::function<void(json&)>& vet = {}) {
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

// ---------------------------------------------------------------- initialisation

class CInitialize : public CServiceJob {
 public:
  CInitialize() : CServiceJob("cloudlink::CInitialize") {}
  int32_t Run() override {
    call("cloudlink::CInitialize::Run");
    const int32_t result = Exchange();
    // The next initialisation builds the authorization state from fresh settings.
    libkelp::ZephWinZephSystem::ReleaseInstance();
    return result;
  }
  int32_t Continue() override {
    transferred_ = 1;
    return RESULT_OK;
  }
  void Success() override {
    Log().LogDebug("[%s] Call _resultString=%s", "cloudlink::CInitialize::Success", "");
    call("cloudlink::CInitialize::SetIsInitialize");
    SuccessNothing();
  }
  void Error() override {
    call("cloudlink::CInitialize::ResetIsInitialize");
    CServiceJob::Error();
  }

 private:
  int32_t Exchange() {
    libkelp::ZephProxyCredential proxy;
    if (proxyCredential_) {
      proxy.userName = proxyCredential_->userName;
      proxy.password = proxyCredential_->password;
    }
    const std::string work = connectSetting_ ? connectSetting_->workFolder : std::string();
    libkelp::ZephSettings settings;
    const ServerConfig server = serverConfig_ ? *serverConfig_ : ServerConfig{};
    if (!server.registrationUrl.empty()) settings.registrationServer = server.registrationUrl;
    else Log().LogInfo("use default KELP server [%s] ", settings.registrationServer.c_str());
    if (!server.tokenUrl.empty()) settings.tokenServer = server.tokenUrl;
    settings.connectionTimeout = connectSetting_ ? connectSetting_->timeout : 5000;
    settings.userAgent = slot_.userAgent;
    // A cancel ends the account exchange in progress, so the library is not busy for a caller that gave up.
    settings.cancel = [this] { return IsCancel(); };
    libkelp::ZephWinZephSystem::GetInstance()->SetSettings(settings);

    const std::vector<std::string> scopes{kScope};
    libkelp::ZephTokenResult token;
    libkelp::getAccessToken(token, scopes, work, "", proxy);
    if (IsCancel()) return Canceled();
    if (token.code != 0) {
      libkelp::ZephRegistrationParam param;
      param.clientName = "test";
      param.clientDescription = "test";
      param.scopes = scopes;
      param.defaultScopes = {""};
      param.applicationId = slot_.appId;
      libkelp::ZephResult registered;
      libkelp::registerDevice(registered, param, work, proxy);
      if (IsCancel()) return Canceled();
      if (registered.code != 0) return Refused(registered.code, registered.status, registered.message, registered.detail);
      token = libkelp::ZephTokenResult{};
      libkelp::getAccessToken(token, scopes, work, "", proxy);
      if (IsCancel()) return Canceled();
      if (token.code != 0) return Refused(token.code, token.status, token.message, token.detail);
    }
    NimboAccessor::GetInstance().SetAccessToken(token.accessToken);
    switch (OpenSession(slot_.userAgent)) {
      case OPEN_FAILED:
        Log().LogError("[%s] ERROR", "cloudlink::CInitialize::Run");
        CloseAllHandle();
        SetError(codes::kStepFailed, "Open session failed.");
        return RESULT_ERROR;
      case OPEN_CANCELED: return Canceled();
      case OPEN_OK: break;
    }
    contentLength_ = 1;
    return RESULT_CONTINUE;
  }
  int32_t Canceled() {
    Log().LogInfo("[%s] Cancelled", "cloudlink::CInitialize::Run");
    CloseAllHandle();
    SetError(codes::kCanceled, "Job was Cancelled.");
    return CANCEL;
  }
  // The caller learns why the service refused, not only that it did.
  int32_t Refused(int32_t code, int32_t status, const std::string& message, const std::string& detail) {
    const std::string text = "registerDevice error. code = " + std::to_string(code) + ", " + message + ", " + detail;
    Log().LogError("[%s] %s", "cloudlink::CInitialize::Run", text.c_str());
    SetOwnError(status != 0 ? status : codes::kStepFailed, text);
    return RESULT_ERROR;
  }
};

// ---------------------------------------------------------------- service list, authorization, picker

class CGetServiceList : public CServiceJob {
 public:
  CGetServiceList() : CServiceJob("cloudlink::CGetServiceList") {}
  int32_t Run() override {
    call("cloudlink::CGetServiceList::Run");
    if (NotInitialized()) return RESULT_ERROR;
    std::string url = ServiceUrl() + "/services";
    if (!slot_.language.empty()) url += "?lang=" + pe(slot_.language);
    if (const int32_t r = Open(url, Opener::Download); r != RESULT_CONTINUE) return r;
    call("cloudlink::CJobBase::SendGetRequestWithProxy");
    switch (SendGetRequestWithProxy(CreateAuthorizationHeader())) {
      case SEND_OK: GetContentLength(); return RESULT_CONTINUE;
      case SEND_FAILED: return Fail(codes::kStepFailed, "Send Request Failed");
      case SEND_CANCELED: return Fail(codes::kCanceled, "Send Request Canceled");
      case SEND_TIMEOUT: return Fail(codes::kTimeout, "Send Request Timeout");
      default: return FailStatus("Http Status Error");
    }
  }
  int32_t Continue() override { return ContinueStringDownload(); }
  // The terms' addresses are opened by the caller: one the service may not hand out becomes "".
  void Success() override {
    SuccessObject(false, [this](json& list) {
      const auto terms = list.is_object() ? list.find("terms") : list.end();
      if (terms == list.end() || !terms->is_object()) return;
      for (const char* key : {"eula", "pp"}) {
        const auto address = terms->find(key);
        if (address != terms->end() && address->is_string() &&
            !HandedOutAddressAllowed(ServiceUrl(), address->get<std::string>())) {
          Log().LogError("[%s] terms address refused [%s]", name_, key);
          *address = "";
        }
      }
    });
  }
};

class CAuthorize : public CServiceJob {
 public:
  CAuthorize() : CServiceJob("cloudlink::CAuthorize") {}
  static std::string& PickerUrl() {
    static std::string url;
    return url;
  }
  int32_t Run() override {
    call("cloudlink::CAuthorize::Run");
    if (NotInitialized()) return RESULT_ERROR;
    // Every authorization starts without a picker address: it belongs to the last one.
    PickerUrl().clear();
    const std::string url = ServiceUrl() + "/services/" + pe(slot_.serviceId) + "/authorize?lang=" + pe(slot_.language) +
                            "&callbackUrl=" + pe(slot_.callbackUrl);
    if (const int32_t r = Open(url, Opener::Download, "Open Download Request Failed", "Open Download Request Canceled");
        r != RESULT_CONTINUE)
      return r;
    if (const int32_t r = SendForRedirect(CreateAuthorizationHeader()); r != RESULT_CONTINUE) return r;
    if (GetStatusCode() == 200) return Fail(1005, "Already authorized");
    if (const int32_t r = TakeRedirect(); r != RESULT_CONTINUE) return r;
    if (slot_.serviceId == "000x") {
      std::string picker;
      if (const int32_t r = ReadJson("Get pickerAPIUrl failed", {{"url", &picker}}); r != RESULT_CONTINUE) return r;
      PickerUrl() = picker;
    }
    return EndWithOneStep();
  }
  int32_t Continue() override { return OneStepContinue(); }
  void Success() override { SuccessText(); }
};

class CGetFilePicker : public CServiceJob {
 public:
  CGetFilePicker() : CServiceJob("cloudlink::CGetFilePicker") {}
  int32_t Run() override {
    call("cloudlink::CGetFilePicker::Run");
    if (NotInitialized()) return RESULT_ERROR;
    const std::string picker = CAuthorize::PickerUrl();
    if (picker.empty()) {
      SetError(1006, "invalid pickerAPIUrl");
      return RESULT_ERROR;
    }
    // The token goes only to the service's own host, never in clear from an https service.
    const std::string header = BearerAllowedFor(ServiceUrl(), picker) ? CreateAuthorizationHeader() : std::string();
    const std::string url = picker + (picker.find('?') == std::string::npos ? "?" : "&") + "maxItemCount=" +
                            pe(slot_.maxItemCount);
    if (const int32_t r = Open(url, Opener::Download, "Open Download Request Failed", "Open Download Request Canceled");
        r != RESULT_CONTINUE)
      return r;
    if (const int32_t r = SendForRedirect(header); r != RESULT_CONTINUE) return r;
    if (const int32_t r = TakeRedirect(); r != RESULT_CONTINUE) return r;
    return EndWithOneStep();
  }
  int32_t Continue() override { return OneStepContinue(); }
  void Success() override { SuccessText(); }
};

// ---------------------------------------------------------------- contents list, user, logout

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
      case SEND_ACCEPTED: return FailStatus("Http Status Ignore");
      case SEND_SERVER_ERROR: return FailStatus("Send Request Retry times over.");
      case SEND_TIMEOUT: return Fail(codes::kTimeout, "Send Request Timeout");
      case SEND_AUTHORIZE_REQUIRED: return Fail(1401, "Authorize Required.");
      case SEND_PERMISSION_DENIED: return Fail(1402, "Resource Permission Denied.");
    }
    return Fail(codes::kInternal, "Internal Error");
  }
  int32_t Continue() override { return ContinueStringDownload(); }
  void Success() override {
    Log().DumpDebugFile("ContentList.json", responseText_);
    SuccessObject(false);
  }
};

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

// ---------------------------------------------------------------- download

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
    CloseHandle();
    if (!HandedOutAddressAllowed(ServiceUrl(), address)) {
      Log().LogError("[%s] download address refused", name_);
      return Fail(codes::kStepFailed, "Download address refused");
    }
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
    switch (OpenConnect(address)) {
      case OPEN_OK: break;
      case OPEN_FAILED: return Fail(codes::kStepFailed, "Open Connect Failed");
      case OPEN_CANCELED: return Fail(codes::kCanceled, "Open Connect Canceled");
    }
    switch (OpenDownloadRequest()) {
      case OPEN_OK: break;
      case OPEN_FAILED: return Fail(codes::kStepFailed, "Open Request Failed");
      case OPEN_CANCELED: return Fail(codes::kCanceled, "Open Request Canceled");
    }
    call("cloudlink::CJobBase::SendGetRequestWithProxy");
    switch (SendGetRequestWithProxy("")) {
      case SEND_FAILED: return Fail(codes::kStepFailed, "Send Request Failed");
      case SEND_CANCELED: return Fail(codes::kCanceled, "Send Request Canceled");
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
    if (contentLength_ != 0 && transferred_ != contentLength_) {
      Log().LogError("[%s] body ended after %llu of %llu bytes", name_, static_cast<unsigned long long>(transferred_),
                     static_cast<unsigned long long>(contentLength_));
      return false;
    }
    return CServiceJob::FinishFile();
  }
};

// ---------------------------------------------------------------- upload and new folder

class CPostContent : public CServiceJob {
 public:
  CPostContent() : CServiceJob("cloudlink::CPostContent") {}
  void Clear() override {
    jobId_.clear();
    phase_ = 0;
    polls_ = 0;
    CServiceJob::Clear();
  }
  int32_t Run() override {
    call("cloudlink::CPostContent::Run");
    if (NotInitialized()) return RESULT_ERROR;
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
    CloseHandle();
    if (!HandedOutAddressAllowed(ServiceUrl(), address)) {
      Log().LogError("[%s] upload address refused", name_);
      return Fail(codes::kStepFailed, "Upload address refused");
    }
    const std::string local = slot_.folderPath + slot_.fileName;
    file_ = std::fopen(local.c_str(), "rb");
    if (file_ == nullptr) {
      Log().LogError("[%s] File Open Error", name_);
      return Fail(1000, "Upload file open error");
    }
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(local, ec);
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
    switch (SendPutRequestWithProxy(size, "Content-Type:" + mime)) {
      case SEND_OK: break;
      case SEND_CANCELED: return Fail(codes::kCanceled, "Send Request Canceled");
      case SEND_TIMEOUT: return Fail(codes::kTimeout, "Send Request Timeout");
      default: return Fail(codes::kStepFailed, "Send Request Failed");
    }
    jobId_ = jobId;
    started_ = std::chrono::steady_clock::now();
    return RESULT_CONTINUE;
  }
  int32_t Continue() override {
    call("cloudlink::CPostContent::Continue", true);
    if (phase_ == 0) {
      const int32_t r = ContinueFileUpload();
      if (r == RESULT_STATUS_ERROR) return RESULT_ERROR;
      if (r != RESULT_OK) return r;
      phase_ = 1;
      started_ = std::chrono::steady_clock::now();
      return RESULT_CONTINUE;
    }
    return checkStatus();
  }
  void Success() override {
    call("cloudlink::CPostContent::Success", true);
    SuccessNothing();
  }

 private:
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
    const auto waited = std::chrono::steady_clock::now() - started_;
    if (polls_ >= kMaxStatusPolls || waited > std::chrono::milliseconds(kMaxStatusWaitMs))
      return Fail(codes::kTimeout, "Upload status not done in time");
    Pause(connectSetting_ ? connectSetting_->uploadStatusInterval : 5000);
    if (IsCancel()) return Fail(codes::kCanceled, "File Upload Canceled");
    return RESULT_CONTINUE;
  }

  std::string jobId_;
  int32_t phase_ = 0;
  int32_t polls_ = 0;
  std::chrono::steady_clock::time_point started_;
};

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
    responseText_ = body.dump(-1, ' ', false, json::error_handler_t::replace);
    // The base sets one header per send; the body's type goes on the request itself.
    request_->setHeader("Content-Type", "application/json");
    call("cloudlink::CJobBase::SendPostRequestWithProxy");
    switch (SendPostRequestWithProxy(CreateAuthorizationHeader())) {
      case SEND_OK: GetContentLength(); return RESULT_CONTINUE;
      case SEND_CANCELED: return Fail(codes::kCanceled, "Send Request Canceled");
      case SEND_TIMEOUT: return Fail(codes::kTimeout, "Send Request Timeout");
      default: return Fail(codes::kStepFailed, "Send Requet Failed");
    }
  }
  int32_t Continue() override {
    call("cloudlink::CMakeFolder::Continue", true);
    const int32_t r = ContinueStringUpload();
    return r == RESULT_STATUS_ERROR ? RESULT_ERROR : r;
  }
  void Success() override {
    call("cloudlink::CMakeFolder::Success", true);
    SuccessNothing();
  }
};

std::optional<platform::http::Url> split(const std::string& text) { return platform::http::splitUrl(text); }

}  // namespace

bool HandedOutAddressAllowed(const std::string& serviceUrl, const std::string& address) {
  const auto service = split(serviceUrl);
  const auto target = split(address);
  if (!service || !target) return false;
  return target->scheme == "https" || (target->scheme == "http" && service->scheme == "http");
}

bool BearerAllowedFor(const std::string& serviceUrl, const std::string& address) {
  const auto service = split(serviceUrl);
  const auto target = split(address);
  if (!service || !target || !HandedOutAddressAllowed(serviceUrl, address)) return false;
  return target->scheme == service->scheme && target->host == service->host && target->port == service->port;
}

std::unique_ptr<CJobBase> MakeJob(int32_t requestCode) {
  switch (requestCode) {
    case INITIALIZE: return std::make_unique<CInitialize>();
    case GET_SERVICE_LIST: return std::make_unique<CGetServiceList>();
    case AUTHORIZE: return std::make_unique<CAuthorize>();
    case GETFILEPICKER: return std::make_unique<CGetFilePicker>();
    case GET_CONTENTS_LIST: return std::make_unique<CGetContentsList>();
    case GET_USER_ID: return std::make_unique<CAccountJob>("cloudlink::CGetUserId", "/user", false);
    case LOGOUT: return std::make_unique<CAccountJob>("cloudlink::CLogout", "/token", true);
    case GET_CONTENT: return std::make_unique<CGetContent>();
    case POST_CONTENT: return std::make_unique<CPostContent>();
    case MAKE_FOLDER: return std::make_unique<CMakeFolder>();
    default: return nullptr;
  }
}

}  // namespace cloudlink
