// The HTTP layer over libcurl's multi interface: one easy handle per request,
// driven from the caller's thread, paused while the caller does not pull the
// body or has not written the next part of an upload. Every wait polls in
// short steps, so the cancel check and the inactivity time-outs are seen.
#include "platform/http/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/settings/LayerSettings.h"

namespace platform::http {
namespace {

using Clock = std::chrono::steady_clock;

// Body bytes held for the caller before the transfer is paused.
constexpr size_t kBodyBuffer = 256 * 1024;
// Redirects followed at most, so that a loop of them ends.
constexpr long kMaxRedirects = 5;
constexpr int kPollStepMs = 20;

void initCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

Transport classify(CURLcode code) {
  switch (code) {
    case CURLE_OK: return Transport::Ok;
    case CURLE_OPERATION_TIMEDOUT: return Transport::Timeout;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return Transport::CannotConnect;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return Transport::ConnectionError;
    case CURLE_SEND_FAIL_REWIND: return Transport::Resend;
    case CURLE_ABORTED_BY_CALLBACK: return Transport::Canceled;
    default: return Transport::Other;
  }
}

std::atomic<int> gFaults{0};
std::atomic<Transport> gFaultTransport{Transport::Other};

bool takeFault(Transport& transport) {
  int left = gFaults.load();
  while (left > 0) {
    if (gFaults.compare_exchange_weak(left, left - 1)) {
      transport = gFaultTransport.load();
      return true;
    }
  }
  return false;
}

}  // namespace

const char* transportName(Transport t) {
  switch (t) {
    case Transport::Ok: return "ok";
    case Transport::Timeout: return "timeout";
    case Transport::CannotConnect: return "cannot connect";
    case Transport::ConnectionError: return "connection error";
    case Transport::Resend: return "resend";
    case Transport::Canceled: return "canceled";
    case Transport::Other: return "other";
  }
  return "other";
}

Session::Session(SessionOptions options) : options_(std::make_shared<const SessionOptions>(std::move(options))) {}

std::optional<Url> splitUrl(std::string_view text, UrlError* error) {
  initCurl();
  auto fail = [&](UrlError e) -> std::optional<Url> {
    if (error) *error = e;
    return std::nullopt;
  };
  if (error) *error = UrlError::None;
  CURLU* handle = curl_url();
  if (handle == nullptr) return fail(UrlError::Malformed);
  const std::string copy(text);
  auto part = [&](CURLUPart which, unsigned flags = 0) -> std::optional<std::string> {
    char* value = nullptr;
    if (curl_url_get(handle, which, &value, flags) != CURLUE_OK) return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
  };
  std::optional<Url> url;
  UrlError why = UrlError::Malformed;
  if (curl_url_set(handle, CURLUPART_URL, copy.c_str(), 0) == CURLUE_OK) {
    const auto scheme = part(CURLUPART_SCHEME);
    const auto host = part(CURLUPART_HOST);
    const auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    const auto path = part(CURLUPART_PATH);
    const auto query = part(CURLUPART_QUERY);
    const auto whole = part(CURLUPART_URL);
    if (!scheme || (*scheme != "http" && *scheme != "https")) {
      why = UrlError::Scheme;
    } else if (host && port && whole) {
      Url u;
      u.scheme = *scheme;
      u.host = *host;
      u.port = static_cast<uint16_t>(std::stoi(*port));
      u.pathAndQuery = path && !path->empty() ? *path : "/";
      if (query) u.pathAndQuery += "?" + *query;
      u.text = *whole;
      if (u.host.size() > Url::kMaxHost) why = UrlError::HostTooLong;
      else if (u.pathAndQuery.size() > Url::kMaxPathAndQuery) why = UrlError::PathTooLong;
      else url = std::move(u);
    }
  }
  curl_url_cleanup(handle);
  if (!url) return fail(why);
  return url;
}

// One attempt of a request: the easy handle in a multi of its own, and what
// the callbacks have seen of the answer.
struct Request::Transfer {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  char errorText[CURL_ERROR_SIZE] = {};

  bool follow = false;
  bool secure = false;
  bool proxyCredentials = false;
  int32_t status = 0;  // of the answer whose headers are being read
  std::vector<std::pair<std::string, std::string>> answerHeaders;
  bool headersDone = false;

  std::string body;  // arrived, not yet pulled
  bool recvPaused = false;

  std::string pending;  // the part of the upload body the caller gave last
  size_t pendingAt = 0;
  uint64_t uploadLength = 0;
  uint64_t uploaded = 0;
  bool readAsked = false;
  bool sendPaused = false;
  bool uploading = false;

  bool finished = false;
  CURLcode result = CURLE_OK;
  Transport forced = Transport::Ok;
  Clock::time_point lastActivity = Clock::now();

  ~Transfer() {
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    curl_slist_free_all(headerList);
  }

  bool hasAnswerHeader(std::string_view name) const {
    for (const auto& [n, v] : answerHeaders)
      if (equalNoCase(n, name)) return true;
    return false;
  }

  // An answer that libcurl itself goes past (an interim 1xx, a redirect it
  // follows, a proxy challenge it answers) is not the caller's answer.
  bool isFinal() const {
    if (status >= 100 && status < 200) return false;
    if (follow && status >= 300 && status < 400 && hasAnswerHeader("Location")) return false;
    if (proxyCredentials && status == 407) return false;
    return true;
  }

  static size_t onHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t n = size * count;
    std::string_view line(data, n);
    t->lastActivity = Clock::now();
    if (line.rfind("HTTP/", 0) == 0) {
      t->answerHeaders.clear();
      const size_t space = line.find(' ');
      t->status = 0;
      for (size_t i = space == std::string_view::npos ? line.size() : space + 1;
           i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) && t->status < 1000; ++i)
        t->status = t->status * 10 + (line[i] - '0');
    } else if (trim(line).empty()) {
      if (t->isFinal()) t->headersDone = true;
    } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
      t->answerHeaders.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
    }
    return n;
  }

  static size_t onBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t n = size * count;
    t->headersDone = true;
    t->lastActivity = Clock::now();
    if (t->body.size() >= kBodyBuffer) {
      t->recvPaused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    t->body.append(data, n);
    return n;
  }

  static size_t onUpload(char* buffer, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    t->readAsked = true;
    t->lastActivity = Clock::now();
    if (t->pendingAt < t->pending.size()) {
      const size_t n = std::min(size * count, t->pending.size() - t->pendingAt);
      std::memcpy(buffer, t->pending.data() + t->pendingAt, n);
      t->pendingAt += n;
      t->uploaded += n;
      return n;
    }
    if (t->uploaded >= t->uploadLength) return 0;
    t->sendPaused = true;
    return CURL_READFUNC_PAUSE;
  }

  void collect() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
        finished = true;
        result = message->data.result;
      }
    }
  }

  // Until the connection (and its TLS) stands, the connect time-out governs, not inactivity.
  bool connected() {
    curl_off_t connect = 0, tls = 0;
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connect);
    curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &tls);
    return secure ? tls > 0 : connect > 0;
  }

  void abort(Transport why) {
    finished = true;
    forced = why;
    curl_multi_remove_handle(multi, easy);
  }

  // Drives the transfer until `done` holds or it has ended.
  template <typename Done>
  bool pump(Done&& done, const std::function<bool()>& cancel, int32_t inactivityMs) {
    lastActivity = Clock::now();
    while (true) {
      if (done()) return true;
      if (finished) return false;
      if (cancel && cancel()) {
        abort(Transport::Canceled);
        return false;
      }
      int running = 0;
      curl_multi_perform(multi, &running);
      collect();
      if (done()) return true;
      if (finished) return false;
      if (inactivityMs > 0 && connected() && Clock::now() - lastActivity > std::chrono::milliseconds(inactivityMs)) {
        abort(Transport::Timeout);
        return false;
      }
      curl_multi_poll(multi, nullptr, 0, kPollStepMs, nullptr);
    }
  }
};

std::unique_ptr<Request> Request::open(const Session& session, Method method, std::string_view url, UrlError* error) {
  auto split = splitUrl(url, error);
  if (!split) return nullptr;
  return std::unique_ptr<Request>(new Request(session.shared(), method, std::move(*split)));
}

Request::Request(std::shared_ptr<const SessionOptions> options, Method method, Url url)
    : options_(std::move(options)), method_(method), url_(std::move(url)) {}

Request::~Request() = default;

void Request::setHeader(std::string_view name, std::string_view value) {
  headers_.erase(std::remove_if(headers_.begin(), headers_.end(),
                                [&](const auto& h) { return equalNoCase(h.first, name); }),
                 headers_.end());
  if (!value.empty()) headers_.emplace_back(std::string(name), std::string(value));
}

void Request::setRefresh(bool refresh) { refresh_ = refresh; }
void Request::setFollowRedirects(bool follow) { follow_ = follow; }
void Request::setProxyCredentials(std::string user, std::string password) {
  proxyCredentials_.emplace(std::move(user), std::move(password));
}
void Request::setCancelCheck(std::function<bool()> cancel) { cancel_ = std::move(cancel); }

SendResult Request::failure() const {
  const Transfer& t = *transfer_;
  if (t.forced != Transport::Ok) return {t.forced, 0, transportName(t.forced)};
  if (t.result != CURLE_OK) {
    // A proxy that refused the tunnel (407 and the like) gave an answer; the line did not break.
    long connectCode = 0;
    curl_easy_getinfo(t.easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    if (connectCode >= 300) return {Transport::Ok, static_cast<int32_t>(connectCode), {}};
    return {classify(t.result), 0, t.errorText[0] ? t.errorText : curl_easy_strerror(t.result)};
  }
  // Ended without a status line: nothing usable came back.
  return {Transport::ConnectionError, 0, "no status line"};
}

SendResult Request::start(std::optional<uint64_t> uploadLength) {
  initCurl();
  status_ = 0;
  transfer_.reset();
  Transport injected;
  if (takeFault(injected)) return {injected, 0, "injected fault"};
  if (!url_.secure()) {
    for (const auto& [name, value] : headers_) {
      if (equalNoCase(name, "Authorization") && value.size() >= 7 && equalNoCase(value.substr(0, 7), "Bearer "))
        return {Transport::Other, 0, "a bearer token is never sent over plain http"};
    }
  }
  auto t = std::make_unique<Transfer>();
  t->multi = curl_multi_init();
  t->easy = curl_easy_init();
  if (!t->multi || !t->easy) return {Transport::Other, 0, "no transfer"};
  t->follow = follow_;
  t->secure = url_.secure();
  t->proxyCredentials = proxyCredentials_.has_value();
  CURL* e = t->easy;
  const SessionOptions& o = *options_;
  curl_easy_setopt(e, CURLOPT_URL, url_.text.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorText);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  std::string caFile = o.caFile;
  if (caFile.empty()) caFile = settings::layerSettingText("caFile").value_or("");
  if (!caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, caFile.c_str());
  if (!o.userAgent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, o.userAgent.c_str());
  const int32_t bound = o.resolveTimeoutMs > 0 ? o.resolveTimeoutMs : 30000;
  const int32_t connect = o.connectTimeoutMs > 0 ? std::min(o.connectTimeoutMs, bound) : bound;
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect));
  if (o.proxy == ProxyMode::None) curl_easy_setopt(e, CURLOPT_PROXY, "");
  if (o.proxy == ProxyMode::Named) curl_easy_setopt(e, CURLOPT_PROXY, o.proxyUrl.c_str());
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (proxyCredentials_) {
    curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, proxyCredentials_->first.c_str());
    curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, proxyCredentials_->second.c_str());
    curl_easy_setopt(e, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
  }
  if (follow_) {
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, url_.secure() ? "https" : "http,https");
    // libcurl keeps Authorization to the first host unless told otherwise; say it anyway.
    curl_easy_setopt(e, CURLOPT_UNRESTRICTED_AUTH, 0L);
  }
  switch (method_) {
    case Method::Get: curl_easy_setopt(e, CURLOPT_HTTPGET, 1L); break;
    case Method::Delete: curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "DELETE"); break;
    case Method::Post: curl_easy_setopt(e, CURLOPT_POST, 1L); break;
    case Method::Put: curl_easy_setopt(e, CURLOPT_UPLOAD, 1L); break;
  }
  if (method_ == Method::Post || method_ == Method::Put) {
    t->uploading = true;
    t->uploadLength = uploadLength.value_or(0);
    if (method_ == Method::Post)
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->uploadLength));
    else
      curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(t->uploadLength));
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &Transfer::onUpload);
    curl_easy_setopt(e, CURLOPT_READDATA, t.get());
    // The body follows the headers at once, without waiting for a 100 Continue.
    t->headerList = curl_slist_append(t->headerList, "Expect:");
  }
  if (refresh_) {
    t->headerList = curl_slist_append(t->headerList, "Cache-Control: no-cache");
    t->headerList = curl_slist_append(t->headerList, "Pragma: no-cache");
  }
  for (const auto& [name, value] : headers_)
    t->headerList = curl_slist_append(t->headerList, (name + ": " + value).c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  if (curl_multi_add_handle(t->multi, e) != CURLM_OK) return {Transport::Other, 0, "no transfer"};
  transfer_ = std::move(t);
  return {};
}

SendResult Request::waitForAnswer() {
  Transfer& t = *transfer_;
  t.pump([&] { return t.headersDone; }, cancel_, options_->receiveTimeoutMs);
  // An answer that looked passable (a challenge libcurl might have answered)
  // is the final one when the transfer ended on it without a body.
  if (!t.headersDone && t.finished && t.forced == Transport::Ok && t.result == CURLE_OK && t.status > 0)
    t.headersDone = true;
  if (!t.headersDone || t.status == 0) {
    SendResult f = failure();
    status_ = f.status;
    return f;
  }
  status_ = t.status;
  return {Transport::Ok, status_, {}};
}

SendResult Request::send(std::optional<uint64_t> uploadLength) {
  if (SendResult started = start(uploadLength); !started.ok()) return started;
  Transfer& t = *transfer_;
  if (!t.uploading || t.uploadLength == 0) return waitForAnswer();
  // The request has gone out once libcurl asks for the first byte of its body.
  t.pump([&] { return t.readAsked || t.headersDone; }, cancel_, options_->sendTimeoutMs);
  if (t.readAsked || t.headersDone) return {};
  return failure();
}

SendResult Request::write(const void* data, size_t size) {
  if (!transfer_) return {Transport::Other, 0, "not sent"};
  Transfer& t = *transfer_;
  if (t.finished) return failure();
  t.pending.assign(static_cast<const char*>(data), size);
  t.pendingAt = 0;
  if (t.sendPaused) {
    t.sendPaused = false;
    curl_easy_pause(t.easy, CURLPAUSE_CONT);
  }
  if (t.pump([&] { return t.pendingAt == t.pending.size() && (t.sendPaused || t.uploaded >= t.uploadLength); },
             cancel_, options_->sendTimeoutMs))
    return {};
  if (t.finished && t.forced == Transport::Ok && t.result == CURLE_OK && t.pendingAt == t.pending.size()) return {};
  return failure();
}

SendResult Request::receive() {
  if (!transfer_) return {Transport::Other, 0, "not sent"};
  return waitForAnswer();
}

std::optional<uint64_t> Request::contentLength() const {
  const std::string value = header("Content-Length");
  if (value.empty() || value.size() > 19) return std::nullopt;
  uint64_t n = 0;
  for (char c : value) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  return n;
}

std::string Request::header(std::string_view name) const {
  if (!transfer_) return {};
  for (const auto& [n, v] : transfer_->answerHeaders)
    if (equalNoCase(n, name)) return v;
  return {};
}

ReadResult Request::read(std::string& into) {
  if (!transfer_) return {Transport::Other, 0, "not sent"};
  Transfer& t = *transfer_;
  t.pump([&] { return !t.body.empty(); }, cancel_, options_->receiveTimeoutMs);
  if (!t.body.empty()) {
    const size_t n = t.body.size();
    into.append(t.body);
    t.body.clear();
    if (t.recvPaused) {
      t.recvPaused = false;
      curl_easy_pause(t.easy, CURLPAUSE_CONT);
    }
    return {Transport::Ok, n, {}};
  }
  if (t.forced == Transport::Ok && t.result == CURLE_OK) return {};
  const SendResult f = failure();
  return {f.transport == Transport::Ok ? Transport::ConnectionError : f.transport, 0, f.detail};
}

ScopedSendFaults::ScopedSendFaults(int count, Transport transport)
    : previousCount_(gFaults.exchange(count)), previousTransport_(gFaultTransport.exchange(transport)) {}

ScopedSendFaults::~ScopedSendFaults() {
  gFaults.store(previousCount_);
  gFaultTransport.store(previousTransport_);
}

int ScopedSendFaults::remaining() { return gFaults.load(); }

}  // namespace platform::http
