#pragma once
// The base of every request job: the properties the worker hands it, and
// the steps a job builds its exchange from, over the platform's HTTP layer:
// open the shared session, split the address, open a request, send it with
// retries and proxy authentication, classify the answer (the service's own
// error codes included), read the body into a text or a file chunk by chunk,
// write an upload body, report progress, close. Runs on the worker thread only.
#include <cstdint>
#include <cstdio>
#include <string>

#include "cloudlink/frame/Records.h"
#include "platform/client/JobSteps.h"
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

using platform::client::OPEN_CANCELED;
using platform::client::OPEN_FAILED;
using platform::client::OPEN_OK;
using platform::client::OpenResult;

namespace codes {
constexpr int32_t kNotInitialized = 1001;
constexpr int32_t kBusy = 1002;
constexpr int32_t kCanceled = 1003;
constexpr int32_t kTimeout = 1004;
constexpr int32_t kStepFailed = 1099;
constexpr int32_t kInternal = 1100;
}  // namespace codes

using platform::client::RetryPause;
using platform::client::ScopedRetryPause;
using platform::client::SessionSlot;

class CJobBase : public platform::client::JobSteps {
 public:
  CJobBase();
  ~CJobBase() override;

  virtual void SetProperties(const RequestSlot& slot) { callbacks_ = slot.callbacks; }
  void SetServerConfig(const ServerConfig* config) { serverConfig_ = config; }
  void SetConnectSetting(const ConnectSetting* setting) {
    connectSetting_ = setting;
    SetConnectLimits(setting);
  }

  void Clear() override;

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
  int32_t ContinueStringUpload();
  int32_t ContinueFileUpload();
  int32_t GetServerErrorCode(int32_t status);
  int32_t GetStatusCode() const { return status_; }
  std::string CreateAuthorizationHeader() const;
  void ProgressSend(CLOUDLINK_ProgressCallback callback) const;
  void ErrorSend(CLOUDLINK_ErrorCallback callback) const;

 protected:
  // The upload's source file.
  void CloseFile();
  // Gives up the upload's source file with the download's.
  void DropFile() override;

  const ServerConfig* serverConfig_ = nullptr;
  const ConnectSetting* connectSetting_ = nullptr;
  CLOUDLINK_Callbacks callbacks_{};
  std::FILE* file_ = nullptr;

 private:
  // A redirect the job reads itself, and a 500 by the service's own error code.
  Sent Classify(int32_t status) override;
  OpenResult OpenRequest(platform::http::Method method);

  bool redirectsDisabled_ = false;
};

}  // namespace cloudlink
