/*
 * Carries one HTTP request of a client job from the shared session to the finished body. The steps
 * depend on their order: OpenSessionWith fills the slot that the getSession_ hook hands out,
 * ConnectTo keeps the split address and that slot, OpenRequestOn needs both, and the send and read
 * steps need the request_ it opens. They all ask one cancel poll, IsCancel. Outcomes travel as
 * return values, while the read steps also leave a code and a message for GetLastError, and
 * transferred_ against contentLength_ gives the progress.
 */
#include "platform/client/JobSteps.h"

#include <algorithm>

namespace platform::client {
namespace {

using platform::http::Transport;

// The caller's limits set only the connect time-out; sending and receiving start from these fixed
// values before applyBounds gets the options.
constexpr int32_t kSendTimeoutMs = 30000;
constexpr int32_t kReceiveTimeoutMs = 30000;
// Name resolution and connection together never take longer.
constexpr int32_t kResolveBoundMs = 30000;

// A time-out or a broken or refused connection is worth another attempt.
bool NeedsRetry(Transport t) {
  // A transport result not listed here, a cancel among them, ends the send at the first attempt.
  return t == Transport::Timeout || t == Transport::CannotConnect || t == Transport::ConnectionError ||
         t == Transport::Resend;
}

}  // namespace

// A static inside the function is built on first use, so the pause is ready whatever the order in
// which static objects start. It is returned by reference so that another function can be put in
// its place.
RetryPause& JobRetryPause() {
  static RetryPause current = WaitOrCancel;
  return current;
}

void JobSteps::Call(const char* step) const { log_.LogDebug("[%s] Call", Name(step).c_str()); }

// Forgets the session slot but does not close the session, which is shared and may serve other
// requests. The hooks, the limits and the credential go as well, so they must be set again before
// the next request.
void JobSteps::Clear() {
  Call("Clear");
  CloseHandle();
  DropFile();
  limits_ = nullptr;
  fileKind_ = FileKind::Content;
  proxyCredential_ = nullptr;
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
bool JobSteps::IsCancel() {
  // Without a hook nothing counts as cancelled. The answer is not remembered: each call asks the
  // hook again, and only the log line is held back until Clear.
  const bool cancel = isCancel_ && isCancel_();
  if (cancel && !cancelLogged_) {
    Call("IsCancel");
    cancelLogged_ = true;
  }
  return cancel;
}

// Keeps the slot in sessionSlot_ as well as answering it. The slot may still be empty here, which
// is what OpenSessionWith expects before it fills it.
SessionSlot* JobSteps::GetSessionHandle() {
  Call("GetSessionHandle");
  sessionSlot_ = getSession_ ? getSession_() : nullptr;
  return sessionSlot_;
}

OpenResult JobSteps::OpenSessionWith(const std::string& userAgent, bool gzip, const char* canceledText) {
  Call("OpenSession");
  const std::string name = Name("OpenSession");
  if (!getSession_ || GetSessionHandle() == nullptr) {
    log_.LogError("[%s] Handle Get Error", name.c_str());
    return OPEN_FAILED;
  }
  platform::http::SessionOptions options;
  options.userAgent = userAgent;
  // 5000 is also the default in ConnectLimits, so a job without limits behaves like one with
  // untouched limits.
  options.connectTimeoutMs = limits_ ? limits_->timeout : 5000;
  options.sendTimeoutMs = kSendTimeoutMs;
  options.receiveTimeoutMs = kReceiveTimeoutMs;
  options.resolveTimeoutMs = kResolveBoundMs;
  options.proxy = platform::http::ProxyMode::Environment;
  // A trickling peer, a huge answer: every exchange of the library is bounded.
  platform::http::applyBounds(options, platform::http::clientBounds(ns_));
  if (gzip) {
    log_.LogDebug("[%s] Set Decompression feature.", name.c_str());
    options.acceptGzip = true;
  }
  // An earlier session is closed, not leaked, when a new one is opened.
  if (*sessionSlot_ && closeSession_) closeSession_();
  *sessionSlot_ = std::make_unique<platform::http::Session>(std::move(options));
  // Asked once the session sits in its slot, so that CloseAllHandle can close it through the hook
  // when the cancel came during the opening.
  if (IsCancel()) {
    log_.LogDebug("[%s] %s", name.c_str(), canceledText);
    CloseAllHandle();
    return OPEN_CANCELED;
  }
  return OPEN_OK;
}

// Prepares only: the address is split and a session looked up, and both are kept for
// OpenRequestOn. Unlike OpenSessionWith, it needs a slot that already holds a session.
JobSteps::Connected JobSteps::ConnectTo(const std::string& url, const ConnectTexts& texts) {
  Call("OpenConnect");
  const std::string name = Name("OpenConnect");
  url_ = platform::http::splitUrl(url);
  if (!url_) {
    log_.LogError("[%s] WinHttpCrackUrl handle failed", name.c_str());
    return Connected::BadAddress;
  }
  if (!getSession_) {
    if (texts.noHook != nullptr) log_.LogError("[%s] %s", name.c_str(), texts.noHook);
    return Connected::NoHook;
  }
  SessionSlot* slot = getSession_();
  if (slot == nullptr || !*slot) {
    log_.LogError("[%s] %s", name.c_str(), texts.noSession);
    return Connected::NoSession;
  }
  // Stored only after the checks, so a failed return above leaves the earlier slot in place for
  // CloseAllHandle.
  sessionSlot_ = slot;
  if (IsCancel()) {
    log_.LogDebug("[%s] %s", name.c_str(), texts.canceled);
    return Connected::Canceled;
  }
  return Connected::Ok;
}

OpenResult JobSteps::OpenRequestOn(platform::http::Method method, bool refresh, const char* step) {
  const std::string name = Name(step);
  if (!url_ || sessionSlot_ == nullptr || !*sessionSlot_) {
    log_.LogError("[%s] WinHttpOpenRequest handle failed", name.c_str());
    return OPEN_FAILED;
  }
  request_ = platform::http::Request::open(**sessionSlot_, method, url_->text);
  if (!request_) {
    log_.LogError("[%s] WinHttpOpenRequest handle failed", name.c_str());
    return OPEN_FAILED;
  }
  bounds_ = platform::http::clientBounds(ns_);
  request_->setFollowRedirects(true);
  request_->setRefresh(refresh);
  // The layer polls through IsCancel and not through the bare hook, so a cancel noticed inside a
  // send or read is logged once as well.
  request_->setCancelCheck([this] { return IsCancel(); });
  // The opened request stays in request_ on a cancel; CloseHandle, CloseAllHandle, Clear or the
  // next open lets it go.
  if (IsCancel()) {
    log_.LogDebug("[%s] Open request success but cancelled", name.c_str());
    return OPEN_CANCELED;
  }
  return OPEN_OK;
}

JobSteps::Attempted JobSteps::SendAttempts(std::optional<uint64_t> body, const std::string& extraHeader,
                                           const char* failedText) {
  Call("SendRequest");
  const std::string name = Name("SendRequest");
  if (!request_) return Attempted::Failed;
  // Negative settings become 0: a count of 0 still sends once, an interval of 0 repeats without a
  // wait.
  const int32_t retryCount = limits_ ? std::max(0, limits_->retryCount) : 5;
  const int32_t retryInterval = limits_ ? std::max(0, limits_->retryInterval) : 1000;
  if (proxyCredential_) request_->setProxyCredentials(proxyCredential_->userName, proxyCredential_->password);
  if (!extraHeader.empty()) {
    // Splits at the first colon, so later colons stay in the value. "Authorization: Bearer abc"
    // has its colon at 13 and its value from 15, and the token check below sees "abc" after the 7
    // characters of "Bearer ". With nothing but spaces after the colon, the cap at size() gives an
    // empty value instead of an out-of-range substr.
    const size_t colon = extraHeader.find(':');
    if (colon == std::string::npos) return Attempted::Failed;
    // Set, not added: a retry sends the header once, as the first attempt did.
    const size_t at = std::min(extraHeader.find_first_not_of(' ', colon + 1), extraHeader.size());
    const std::string headerName = extraHeader.substr(0, colon), value = extraHeader.substr(at);
    // A bearer token is sent only when it is one: what else came as a token is refused, not passed on.
    const bool bearer = value.rfind("Bearer ", 0) == 0;
    if ((bearer && !platform::http::isBearerToken(std::string_view(value).substr(7))) ||
        !request_->setHeader(headerName, value)) {
      log_.LogError("[%s] %s result=header refused", name.c_str(), failedText);
      return Attempted::Failed;
    }
  }
  // An upload may be a whole file: its exchange gets a file's deadline.
  if (body) request_->setDeadline(bounds_.fileDeadlineMs);
  // The first send is not counted as a retry. With retryCount 2, attempt goes 0, 1, 2, so three
  // sends go out before the error is reported.
  for (int32_t attempt = 0;;) {
    // Pause reports nothing back, so a cancel during the wait is caught here, before another send
    // goes out.
    if (IsCancel()) return Attempted::Canceled;
    const platform::http::SendResult sent = request_->send(body);
    if (sent.ok()) {
      // Set by a successful send only. After a failed one status_ still holds an earlier answer's
      // status, so look at the outcome before the status.
      status_ = sent.status;
      break;
    }
    if (sent.transport == Transport::Canceled) return Attempted::Canceled;
    if (NeedsRetry(sent.transport) && attempt < retryCount) {
      ++attempt;
      log_.LogDebug("[%s] retryCount = %d", name.c_str(), attempt);
      Pause(retryInterval);
      continue;
    }
    if (sent.transport == Transport::Timeout) {
      log_.LogError("[%s] WinHttpSendRequest failed::Timeout", name.c_str());
      return Attempted::Timeout;
    }
    log_.LogError("[%s] %s result=%s (%s)", name.c_str(), failedText, platform::http::transportName(sent.transport),
                  sent.detail.c_str());
    return Attempted::Failed;
  }
  if (body) return Attempted::Answered;
  log_.LogDebug("[%s] status = %d size = %llu", name.c_str(), status_,
                static_cast<unsigned long long>(request_->contentLength().value_or(0)));
  return Attempted::Answered;
}

// Needs an open request. SendThroughProxy comes here only after a send that was answered, which
// implies one.
void JobSteps::OfferProxyCredentials() {
  request_->setProxyCredentials(proxyCredential_ ? proxyCredential_->userName : "",
                                proxyCredential_ ? proxyCredential_->password : "");
}

// Both ends of a range belong to it, and the order of the table matters. With a rule for 407 to
// 407 ahead of one for 400 to 499, 407 takes the first and 404 the second; the other way round the
// first would never be reached.
JobSteps::Sent JobSteps::Classify(int32_t status) {
  for (const StatusRule& rule : statuses_) {
    if (status < rule.low || status > rule.high) continue;
    if (rule.line) log_.LogError("[%s] %s", Name("SendRequest").c_str(), rule.line);
    return rule.sent;
  }
  return Sent::Sent;
}

JobSteps::Sent JobSteps::SendClassified(std::optional<uint64_t> body, const std::string& extraHeader,
                                        const char* failedText) {
  switch (SendAttempts(body, extraHeader, failedText)) {
    case Attempted::Answered: break;
    case Attempted::Canceled: return Sent::Canceled;
    case Attempted::Timeout: return Sent::Timeout;
    case Attempted::Failed: return Sent::Failed;
  }
  // The body's length becomes the total that GetProgress divides by. The status is not looked at,
  // so a send with a body never comes back as ProxyAuthRequired from here.
  if (body) {
    contentLength_ = *body;
    return Sent::Sent;
  }
  return Classify(status_);
}

// Repeats once at most: a second 407 is returned as ProxyAuthRequired with retried set, so wrong
// credentials cannot make it loop.
JobSteps::Exchanged JobSteps::SendThroughProxy(std::optional<uint64_t> body, const std::string& extraHeader,
                                               const char* failedText, const char* retryStep) {
  const Sent first = SendClassified(body, extraHeader, failedText);
  if (first != Sent::ProxyAuthRequired) return {first, false};
  if (retryStep) Call(retryStep);
  OfferProxyCredentials();
  return {SendClassified(body, extraHeader, failedText), true};
}

bool JobSteps::CanceledAfterSend() {
  if (!IsCancel()) return false;
  log_.LogInfo("[%s] Send request success but cancelled", Name("SendRequestWithProxy").c_str());
  return true;
}

void JobSteps::Pause(int32_t milliseconds) {
  JobRetryPause()(std::max(0, milliseconds), [this] { return IsCancel(); });
}

// Reads the whole body in one call, until a read of size 0, and so never answers RESULT_CONTINUE
// as the file step does.
int32_t JobSteps::ContinueStringDownload() {
  Call("ContinueStringDownload");
  const std::string name = Name("ContinueStringDownload");
  auto canceled = [this] { return EndStep(stepcodes::kCanceled, "Data Download Canceled"); };
  auto failed = [this] { return EndStep(stepcodes::kStepFailed, "Data Download Error"); };
  if (IsCancel()) return canceled();
  if (!request_) return failed();
  while (true) {
    std::string chunk;
    const platform::http::ReadResult read = request_->read(chunk);
    if (read.transport == Transport::Canceled) return canceled();
    if (!read.ok()) {
      log_.LogError("[%s] Error %s in WinHttpReadData.", name.c_str(), read.detail.c_str());
      return failed();
    }
    if (read.size == 0) break;
    // Counts the full read, while the text takes the chunk only up to its first NUL. The length
    // check after the loop therefore compares bytes received, not the length of the text.
    transferred_ += read.size;
    responseText_.append(chunk, 0, chunk.find('\0'));
  }
  // The body has ended: a text shorter than its Content-Length is broken, not
  // to be waited for. A decoded body is checked by the layer on the wire.
  if (!request_->decodesBody() && transferred_ < contentLength_) {
    log_.LogError("[%s] body ended after %llu of %llu bytes", name.c_str(), static_cast<unsigned long long>(transferred_),
                  static_cast<unsigned long long>(contentLength_));
    return failed();
  }
  CloseHandle();
  return RESULT_OK;
}

// Handles one chunk per call. RESULT_CONTINUE asks for another call, RESULT_OK means the file is
// finished and the request closed, and each failure gives up the file. OpenOutputFile must have
// succeeded before, or the first chunk ends as a write error.
int32_t JobSteps::ContinueFileDownload() {
  Call("ContinueFileDownload");
  const std::string name = Name("ContinueFileDownload");
  auto fail = [this](int32_t code, const char* message) { return EndFileStep(code, message); };
  if (IsCancel()) return fail(stepcodes::kCanceled, "File Download Canceled");
  if (!request_) return fail(stepcodes::kStepFailed, "File Download Error");
  // A file may take longer than a text and be larger, but not without bound.
  request_->setDeadline(bounds_.fileDeadlineMs);
  request_->setBodyLimit(fileKind_ == FileKind::Thumbnail ? bounds_.maxThumbnailBytes : bounds_.maxFileBytes);
  std::string chunk;
  const platform::http::ReadResult read = request_->read(chunk);
  if (read.transport == Transport::Canceled) return fail(stepcodes::kCanceled, "File Download Canceled");
  if (!read.ok()) {
    log_.LogError("[%s] Error %s in WinHttpReadData.", name.c_str(), read.detail.c_str());
    return fail(stepcodes::kStepFailed, "File Download Error");
  }
  // Written whole or not at all, as the library keeps its file.
  if (read.size == 0 ? !FinishFile() : !WriteFileChunk(chunk)) {
    log_.LogError("[%s] Error in WriteFile.", name.c_str());
    return fail(stepcodes::kWriteFailed, "File Write Error");
  }
  if (read.size == 0) {
    CloseHandle();
    return RESULT_OK;
  }
  // Counted after the write, so a chunk that could not be written never shows as progress.
  transferred_ += chunk.size();
  return RESULT_CONTINUE;
}

int32_t JobSteps::EndStep(int32_t code, const char* message) {
  CloseHandle();
  // SetError keeps the pointer and copies nothing, so the message must outlive the job's use of
  // it, as the literals passed here do.
  SetError(code, message);
  return code == stepcodes::kCanceled ? CANCEL : RESULT_ERROR;
}

int32_t JobSteps::EndFileStep(int32_t code, const char* message) {
  DropFile();
  return EndStep(code, message);
}

// Rounds down, so 1999 of 2000 bytes give 99 and only a full count gives 100. An unknown or zero
// length gives 0, and the cap holds when more bytes are counted than were announced.
int32_t JobSteps::GetProgress() const {
  if (contentLength_ == 0) return 0;
  const double percent = static_cast<double>(transferred_) / static_cast<double>(contentLength_) * 100.0;
  return static_cast<int32_t>(std::min(percent, 100.0));
}

void JobSteps::CloseHandle() { request_.reset(); }

// A failed open leaves output_ null, which WriteFileChunk and FinishFile then answer with false.
bool JobSteps::OpenOutputFile(const std::string& path) {
  output_ = std::make_unique<platform::fs::AtomicOutputFile>(path);
  if (output_->open()) return true;
  output_.reset();
  return false;
}

bool JobSteps::WriteFileChunk(const std::string& chunk) { return output_ && output_->write(chunk.data(), chunk.size()); }

// A full disk often shows only here, when the last buffered bytes go out:
// the commit's flush, sync and close are all checked.
bool JobSteps::FinishFile() {
  const bool whole = output_ && output_->commit();
  // Released after a failed commit too, so a second FinishFile answers false and cannot commit
  // again.
  output_.reset();
  return whole;
}

void JobSteps::DropFile() { output_.reset(); }

// The request is closed before the session it was opened on. Clearing sessionSlot_ afterwards
// keeps a second call from running the closing hook again.
void JobSteps::CloseAllHandle() {
  Call("CloseAllHandle");
  CloseHandle();
  if (sessionSlot_ != nullptr && closeSession_) {
    closeSession_();
    sessionSlot_ = nullptr;
  }
}

}  // namespace platform::client
