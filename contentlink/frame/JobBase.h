#pragma once
// The base of the content client's request jobs: the properties the worker
// hands it, and the steps a job builds its GET from, over the platform's
// HTTP layer: open the shared session, split the address, open a request,
// send it with retries and proxy authentication (only 200 is an answer),
// read the body into a text or into a file that appears whole or not at all,
// report progress, close. Runs on the worker thread only.
#include <cstdint>
#include <string>

#include "contentlink/frame/Records.h"
#include "platform/client/JobSteps.h"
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

using platform::client::SessionSlot;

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

class CJobBase : public platform::client::JobSteps {
 public:
  CJobBase();

  virtual void SetProperties(const RequestSlot& slot) { callbacks_ = slot.callbacks; }
  void SetConnectSetting(const ConnectSetting* setting) {
    connectSetting_ = setting;
    SetConnectLimits(setting);
  }

  void Clear() override;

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
  // The address and update time of the first entry of the server information
  // whose "list_type" agrees with `listType` in its first three characters.
  bool GetServerInfomation(const std::string& serverInformation, const std::string& listType, std::string& listUrl,
                           int64_t& updateTime);

  // OpenConnect, the request opener and SendRequestWithProxy in turn, each
  // failure answered with `texts`; RESULT_CONTINUE once a 200 has come.
  int32_t StartGet(const std::string& url, const StepTexts& texts);

  // Kept by Clear: only the next answer overwrites it.
  uint32_t LastStatus() const { return static_cast<uint32_t>(status_); }
  void ProgressSend() const;
  void ErrorSend() const;

 protected:
  const ConnectSetting* connectSetting_ = nullptr;
  CONTENTLINK_Callbacks callbacks_{};
};

}  // namespace contentlink
