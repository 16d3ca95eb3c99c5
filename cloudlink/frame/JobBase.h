#pragma once
// The base of every request job: the properties the worker hands it, and
// the steps a job builds its exchange from, over the platform's HTTP layer:
// open the shared session, split the address, open a request, send it with
// retries and proxy authentication, classify the answer (the service's own
// error codes included), read the body into a text or a file chunk by chunk,
// write an upload body, report progress, close. Runs on the worker thread only.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cloudlink/frame/Records.h"
#include "platform/client/RequestLoop.h"
#include "platform/http/Http.h"

namespace cloudlink {

using platform::client::CANCEL;
using platform::client::RESULT_CONTINUE;
using platform::client::RESULT_ERROR;
using platform::client::RESULT_OK;
// The upload continuations' answer for a final status other than 200.
constexpr int32_t RESULT_STATUS_ERROR = 4;

enum SendOutcome {
  SEND_OK,
  SEND_FAILED,
  SEND_CANCELED,
  SEND_HTTP_ERROR,
  SEND_ACCEPTED,
  SEND_SERVER_ERROR,
  SEND_TIMEOUT,
  SEND_AUTHORIZE_REQUIRED,
  SEND_PERMISSION_DENIED,
};

enum OpenResult { OPEN_OK, OPEN_FAILED, OPEN_CANCELED };

namespace codes {
constexpr int32_t kNotInitialized = 1001;
constexpr int32_t kBusy = 1002;
constexpr int32_t kCanceled = 1003;
constexpr int32_t kTimeout = 1004;
constexpr int32_t kStepFailed = 1099;
constexpr int32_t kInternal = 1100;
}  // namespace codes

using SessionSlot = std::unique_ptr<platform::http::Session>;

class CJobBase : public platform::client::RunnableJob {
 public:
  ~CJobBase() override;

  virtual void SetProperties(const RequestSlot& slot) { callbacks_ = slot.callbacks; }
  void SetServerConfig(const ServerConfig* config) { serverConfig_ = config; }
  void SetConnectSetting(const ConnectSetting* setting) { connectSetting_ = setting; }
  void SetProxyCredential(const ProxyCredential* credential) { proxyCredential_ = credential; }
  void SetGetSessionHandle(std::function<SessionSlot*()> hook) { getSession_ = std::move(hook); }
  void SetCloseSessionHandle(std::function<void()> hook) { closeSession_ = std::move(hook); }
  void SetIsCancel(std::function<bool()> hook) { isCancel_ = std::move(hook); }

  virtual void Clear();
  bool IsCancel();
  SessionSlot* GetSessionHandle();

  OpenResult OpenSession(const std::string& userAgent);
  OpenResult OpenConnect(const std::string& url);
  OpenResult OpenDownloadRequest();
  OpenResult OpenPostRequest();
  OpenResult OpenPutRequest();
  OpenResult OpenDeleteRequest();
  // The proxy of the session applies to every request (libcurl's, from the environment).
  bool SetProxy() { return true; }
  // The job reads a 3xx answer itself.
  bool DisableRedirects();

  SendOutcome SendRequestWithProxy(bool awaitAnswer, uint64_t totalLength, const std::string& extraHeader);
  SendOutcome SendGetRequestWithProxy(const std::string& extraHeader);
  SendOutcome SendDeleteRequestWithProxy(const std::string& extraHeader);
  SendOutcome SendPostRequestWithProxy(const std::string& extraHeader);
  SendOutcome SendPutRequestWithProxy(uint64_t bodyLength, const std::string& extraHeader);

  void GetContentLength();
  int32_t ContinueStringDownload();
  int32_t ContinueFileDownload();
  int32_t ContinueStringUpload();
  int32_t ContinueFileUpload();
  int32_t GetServerErrorCode(int32_t status);
  int32_t GetProgress() const;
  int32_t GetStatusCode() const { return status_; }
  std::string CreateAuthorizationHeader() const;
  void CloseHandle();
  void CloseAllHandle();
  void ProgressSend(CLOUDLINK_ProgressCallback callback) const;
  void ErrorSend(CLOUDLINK_ErrorCallback callback) const;
  std::pair<int32_t, const char*> GetLastError() const { return {errorCode_, errorMessage_}; }

  const std::string& ResponseText() const { return responseText_; }

 protected:
  void SetError(int32_t code, const char* message) {
    errorCode_ = code;
    errorMessage_ = message;
  }
  void CloseFile();
  // The retry pause of the send steps, for the jobs' own repeats.
  void Pause(int32_t milliseconds);

  const ServerConfig* serverConfig_ = nullptr;
  const ConnectSetting* connectSetting_ = nullptr;
  const ProxyCredential* proxyCredential_ = nullptr;
  CLOUDLINK_Callbacks callbacks_{};
  std::FILE* file_ = nullptr;
  std::string responseText_;
  uint64_t contentLength_ = 0;
  uint64_t transferred_ = 0;
  int32_t errorCode_ = 0;
  const char* errorMessage_ = "";
  SessionSlot* sessionSlot_ = nullptr;
  std::optional<platform::http::Url> url_;
  std::unique_ptr<platform::http::Request> request_;

 private:
  enum class Sent;
  Sent SendRequest(bool awaitAnswer, uint64_t totalLength, const std::string& extraHeader);
  Sent Classify(int32_t status);
  OpenResult OpenRequest(platform::http::Method method);

  std::function<SessionSlot*()> getSession_;
  std::function<void()> closeSession_;
  std::function<bool()> isCancel_;
  int32_t status_ = 0;
  bool redirectsDisabled_ = false;
  bool cancelLogged_ = false;
};

// The pause between two send attempts: the worker waits in short steps and
// gives up early on a cancel request. Tests install one that only counts.
using RetryPause = std::function<void(int32_t milliseconds, const std::function<bool()>& cancel)>;
class ScopedRetryPause {
 public:
  explicit ScopedRetryPause(RetryPause pause);
  ~ScopedRetryPause();
  ScopedRetryPause(const ScopedRetryPause&) = delete;
  ScopedRetryPause& operator=(const ScopedRetryPause&) = delete;

 private:
  RetryPause previous_;
};

}  // namespace cloudlink
