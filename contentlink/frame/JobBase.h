#pragma once
// The base of the content client's request jobs: the properties the worker
// hands it, and the steps a job builds its GET from, over the platform's
// HTTP layer: open the shared session, split the address, open a request,
// send it with retries and proxy authentication (only 200 is an answer),
// read the body into a text or into a file that appears whole or not at all,
// report progress, close. Runs on the worker thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "contentlink/frame/Records.h"
#include "platform/client/RequestLoop.h"
#include "platform/fs/AtomicOutputFile.h"
#include "platform/http/Http.h"

namespace contentlink {

using platform::client::CANCEL;
using platform::client::RESULT_CONTINUE;
using platform::client::RESULT_ERROR;
using platform::client::RESULT_OK;

enum SendOutcome { SEND_OK, SEND_FAILED, SEND_HTTP_ERROR, SEND_CANCELED, SEND_TIMEOUT };
enum OpenResult { OPEN_OK, OPEN_FAILED, OPEN_CANCELED, OPEN_URL_CHECK_FAILED, OPEN_SESSION_INVALID };

namespace codes {
constexpr int32_t kNotModified = 304;
constexpr int32_t kServerInformationInvalid = 1000;  // also an address that cannot be used
constexpr int32_t kSessionInvalid = 1001;
constexpr int32_t kBusy = 1002;
constexpr int32_t kCanceled = 1003;
constexpr int32_t kTimeout = 1004;
constexpr int32_t kListUnreadable = 1005;
constexpr int32_t kStepFailed = 1099;
constexpr int32_t kWriteFailed = 1100;
}  // namespace codes

using SessionSlot = std::unique_ptr<platform::http::Session>;

// What a job answers for each failed step of its GET.
struct StepTexts {
  const char* connectFailed;
  bool reportsConnectChecks;  // false: a bad address or session fails at the request opener
  bool download;              // a file past every cache, or a text
  const char* requestFailed;
  const char* requestCanceled;
  const char* timeout;
};
extern const StepTexts kTextRequestTexts;

class CJobBase : public platform::client::RunnableJob {
 public:
  virtual void SetProperties(const RequestSlot& slot) { callbacks_ = slot.callbacks; }
  void SetConnectSetting(const ConnectSetting* setting) { connectSetting_ = setting; }
  void SetProxyCredential(const ProxyCredential* credential) { proxyCredential_ = credential; }
  void SetGetSessionHandle(std::function<SessionSlot*()> hook) { getSession_ = std::move(hook); }
  void SetCloseSessionHandle(std::function<void()> hook) { closeSession_ = std::move(hook); }
  void SetIsCancel(std::function<bool()> hook) { isCancel_ = std::move(hook); }

  virtual void Clear();
  bool IsCancel();
  SessionSlot* GetSessionHandle();

  // OPEN_OK, OPEN_FAILED or OPEN_CANCELED.
  OpenResult OpenSession(const std::string& userAgent);
  // Also OPEN_URL_CHECK_FAILED (not an http or https address, or too long)
  // and OPEN_SESSION_INVALID (no session hook).
  OpenResult OpenConnect(const std::string& url);
  // A GET for a text answer.
  OpenResult OpenRequest();
  // A GET for a file, past every cache.
  OpenResult OpenDownloadRequest();
  SendOutcome SendRequestWithProxy();
  void GetContentsLength();
  int32_t ContinueStringDownload();
  int32_t ContinueFileDownload();
  // The address and update time of the first entry of the server information
  // whose "list_type" agrees with `listType` in its first three characters.
  bool GetServerInfomation(const std::string& serverInformation, const std::string& listType, std::string& listUrl,
                           int64_t& updateTime);

  // OpenConnect, the request opener and SendRequestWithProxy in turn, each
  // failure answered with `texts`; RESULT_CONTINUE once a 200 has come.
  int32_t StartGet(const std::string& url, const StepTexts& texts);

  int32_t GetProgress() const;
  uint32_t LastStatus() const { return lastStatus_; }
  void CloseHandle();
  void CloseAllHandle();
  void ProgressSend() const;
  void ErrorSend() const;
  std::pair<int32_t, const char*> GetLastError() const { return {errorCode_, errorMessage_}; }
  const std::string& ResponseText() const { return responseText_; }

 protected:
  void SetError(int32_t code, const char* message) {
    errorCode_ = code;
    errorMessage_ = message;
  }
  // The download's file: written under a temporary name beside `path`, renamed when whole.
  bool OpenOutputFile(const std::string& path);

  const ConnectSetting* connectSetting_ = nullptr;
  const ProxyCredential* proxyCredential_ = nullptr;
  CONTENTLINK_Callbacks callbacks_{};
  std::string responseText_;
  uint64_t contentLength_ = 0;
  uint64_t transferred_ = 0;

 private:
  enum class Sent;
  Sent SendRequest();
  OpenResult OpenGet(bool refresh, const char* name);

  std::unique_ptr<platform::fs::AtomicOutputFile> file_;
  std::function<bool()> isCancel_;
  int32_t errorCode_ = 0;
  const char* errorMessage_ = "";
  SessionSlot* sessionSlot_ = nullptr;
  std::optional<platform::http::Url> url_;
  std::unique_ptr<platform::http::Request> request_;
  uint32_t lastStatus_ = 0;  // kept by Clear: only the next answer overwrites it
  std::function<SessionSlot*()> getSession_;
  std::function<void()> closeSession_;
  bool cancelLogged_ = false;
};

}  // namespace contentlink
