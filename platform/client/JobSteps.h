#pragma once
// The steps both network clients build their request jobs from, over the
// platform's HTTP layer: the hooks into the accessor, the cancel poll, the
// shared session, the address split, a request opened and sent with retries
// and a proxy's credentials, the body read into a text or into the job's
// file, progress, the last error, closing. Each library's lines carry its own
// namespace ("cloudlink::CJobBase::SendRequest"); where the two libraries
// word a line differently, the text is a parameter. What a status means is
// the library's own. Runs on the worker thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/client/ClientLog.h"
#include "platform/client/ClientRecords.h"
#include "platform/client/RequestLoop.h"
#include "platform/client/RetryPause.h"
#include "platform/fs/AtomicOutputFile.h"
#include "platform/http/Http.h"

namespace platform::client {

using SessionSlot = std::unique_ptr<platform::http::Session>;

// The answer of an open step.
enum OpenResult { OPEN_OK, OPEN_FAILED, OPEN_CANCELED };

// The pause of the send steps between two attempts; tests install one that only counts.
using RetryPause = std::function<void(int32_t milliseconds, const std::function<bool()>& cancel)>;
RetryPause& JobRetryPause();
using ScopedRetryPause = ScopedFunction<RetryPause, &JobRetryPause>;

// What a file download holds, for the cap on its size: a thumbnail or an icon is small.
enum class FileKind { Content, Thumbnail };

// The codes the read steps answer with.
namespace stepcodes {
constexpr int32_t kCanceled = 1003;
constexpr int32_t kStepFailed = 1099;
constexpr int32_t kWriteFailed = 1100;
}  // namespace stepcodes

class JobSteps : public RunnableJob {
 public:
  enum class Connected { Ok, BadAddress, NoHook, NoSession, Canceled };
  enum class Attempted { Answered, Failed, Timeout, Canceled };
  // What one send came to, the answer's status read through the library's table.
  enum class Sent { Sent, Failed, Timeout, Canceled, HttpError, Accepted, ServerError, AuthorizeRequired,
                    PermissionDenied, ProxyAuthRequired };
  // One line of a library's status table: the statuses from `low` to `high`
  // mean `sent`; `line`, when set, is logged as the send's error.
  struct StatusRule {
    int32_t low;
    int32_t high;
    Sent sent;
    const char* line;
  };
  // A library's table, the first rule that covers a status deciding; the
  // last rule covers every status the others leave.
  using StatusTable = std::vector<StatusRule>;
  // The exchange through a proxy: its last send's outcome, and whether a 407
  // made it send a second time with the kept credentials.
  struct Exchanged {
    Sent sent;
    bool retried;
  };

  // `ns` names the lines: "<ns>::CJobBase::<step>"; `statuses` is what the
  // library makes of an answer's status.
  JobSteps(ClientLog& log, std::string ns, const StatusTable& statuses)
      : log_(log), ns_(std::move(ns)), statuses_(statuses) {}

  void SetProxyCredential(const ProxyCredential* credential) { proxyCredential_ = credential; }
  void SetGetSessionHandle(std::function<SessionSlot*()> hook) { getSession_ = std::move(hook); }
  void SetCloseSessionHandle(std::function<void()> hook) { closeSession_ = std::move(hook); }
  void SetIsCancel(std::function<bool()> hook) { isCancel_ = std::move(hook); }

  // Everything but the last status back to its start.
  virtual void Clear();
  bool IsCancel();
  SessionSlot* GetSessionHandle();
  int32_t ContinueStringDownload();
  int32_t ContinueFileDownload();
  int32_t GetProgress() const;
  void CloseHandle();
  void CloseAllHandle();
  std::pair<int32_t, const char*> GetLastError() const { return {errorCode_, errorMessage_}; }
  const std::string& ResponseText() const { return responseText_; }

 protected:
  // How a library words the lines of its connection step.
  struct ConnectTexts {
    const char* noHook;  // null: nothing is logged
    const char* noSession;
    const char* canceled;
  };

  std::string Name(const char* step) const { return ns_ + "::CJobBase::" + step; }
  void Call(const char* step) const;
  void SetError(int32_t code, const char* message) {
    errorCode_ = code;
    errorMessage_ = message;
  }
  void SetConnectLimits(const ConnectLimits* limits) { limits_ = limits; }
  void SetFileKind(FileKind kind) { fileKind_ = kind; }

  // Opens the shared session with `userAgent`, closing an earlier one, gzip
  // accepted when asked for.
  OpenResult OpenSessionWith(const std::string& userAgent, bool gzip, const char* canceledText);
  OpenResult OpenSessionWith(const std::string& userAgent, const char* canceledText) {
    return OpenSessionWith(userAgent, false, canceledText);
  }
  Connected ConnectTo(const std::string& url, const ConnectTexts& texts);
  // A request on the connected address; TLS follows its scheme. `step` names the lines.
  OpenResult OpenRequestOn(platform::http::Method method, bool refresh, const char* step);
  // The attempts of one send, each failed one retried while retries are left.
  // `body`: the length of a body that follows, no answer awaited. `failedText`
  // opens the line of a send that gives up.
  Attempted SendAttempts(std::optional<uint64_t> body, const std::string& extraHeader, const char* failedText);
  // After a 407: the kept credentials (empty without) for the next attempt.
  void OfferProxyCredentials();
  // The status of the last answer through the library's table; a library
  // whose answer depends on more than the status looks first, then asks here.
  virtual Sent Classify(int32_t status);
  // One send: its attempts, then the answer classified. With `body` no
  // answer is awaited: the send counts as sent, the body's length kept.
  Sent SendClassified(std::optional<uint64_t> body, const std::string& extraHeader, const char* failedText);
  // Send; on a 407 offer the kept credentials (empty without) for the scheme
  // the proxy names, and send once more. `retryStep`, when set, names the
  // line logged before the second send.
  Exchanged SendThroughProxy(std::optional<uint64_t> body, const std::string& extraHeader, const char* failedText,
                             const char* retryStep = nullptr);
  // Asked once more after a send that went out: a cancel request now is one.
  bool CanceledAfterSend();
  // Ends a failed read or write step: the request closed, the error kept;
  // CANCEL for a cancel request, else RESULT_ERROR. The file step also gives
  // up the job's file first.
  int32_t EndStep(int32_t code, const char* message);
  int32_t EndFileStep(int32_t code, const char* message);
  // The retry pause, for the jobs' own repeats.
  void Pause(int32_t milliseconds);

  // The job's download file: written under a temporary name beside `path`,
  // and renamed over it only once every byte is on the disk.
  bool OpenOutputFile(const std::string& path);
  // A chunk written, the whole file finished (a job may ask more of a whole
  // file first), or the file given up (a job may give up more with it).
  bool WriteFileChunk(const std::string& chunk);
  virtual bool FinishFile();
  virtual void DropFile();

  const ProxyCredential* proxyCredential_ = nullptr;
  std::string responseText_;
  uint64_t contentLength_ = 0;
  uint64_t transferred_ = 0;
  int32_t status_ = 0;  // of the last answer
  std::unique_ptr<platform::http::Request> request_;

 private:
  std::unique_ptr<platform::fs::AtomicOutputFile> output_;
  ClientLog& log_;
  const std::string ns_;
  const StatusTable& statuses_;
  SessionSlot* sessionSlot_ = nullptr;
  std::function<void()> closeSession_;
  const ConnectLimits* limits_ = nullptr;
  // The library's bounds, read from the settings as each request opens.
  platform::http::ClientBounds bounds_;
  FileKind fileKind_ = FileKind::Content;
  int32_t errorCode_ = 0;
  const char* errorMessage_ = "";
  std::optional<platform::http::Url> url_;
  std::function<SessionSlot*()> getSession_;
  std::function<bool()> isCancel_;
  bool cancelLogged_ = false;
};

}  // namespace platform::client
