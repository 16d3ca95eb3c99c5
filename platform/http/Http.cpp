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
#include <limits>
#include <mutex>

#include "platform/http/GzipBody.h"
#include "platform/settings/LayerSettings.h"

namespace platform::http {
namespace {

using Clock = std::chrono::steady_clock;

// Body bytes held for the caller before the transfer is paused.
constexpr size_t kBodyBuffer = 256 * 1024;
// The most a gzip body decodes to in one read: a bomb grows by this much at a time, counted.
constexpr size_t kDecodePiece = 256 * 1024;
// Redirects followed at most, so that a loop of them ends.
constexpr long kMaxRedirects = 5;
constexpr int kPollStepMs = 20;

// curl_global_init has to come before other libcurl use. splitUrl and start both pass through
// here, and call_once keeps threads that arrive together from running it twice.
void initCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The sizes are compared first because std::equal reads as many characters of b as a has. The
// casts matter too: tolower on a negative char is undefined.
bool equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Line ends are cut only at the back. onHeader relies on that: "\r\n" trims to nothing and so
// marks the end of a header block.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// RFC 9110's token: the only bytes a header name may hold.
bool isTokenChar(unsigned char c) {
  return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// The length 3 is given because the set itself holds a NUL, at which a plain literal would stop.
// CR or LF would start a new header line, and a NUL would cut the text where it is passed on as a
// C string.
bool splitsTheLine(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

// Sorts libcurl's codes into the few outcomes callers tell apart. A code without a case, such as a
// failed TLS handshake, becomes Other.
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

// Process-wide: ScopedSendFaults sets how many starts shall fail and with what, and each start
// that finds a count above zero uses up one.
std::atomic<int> gFaults{0};
std::atomic<Transport> gFaultTransport{Transport::Other};

bool takeFault(Transport& transport) {
  int left = gFaults.load();
  while (left > 0) {
    // A failed exchange reloads left, so the loop tests the fresh count again. With one fault left
    // and two threads racing, one takes it and the other sees 0 and returns false.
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

// Works on bytes, so a UTF-8 character of two bytes becomes two triplets. The slash is encoded as
// well ('/' is 0x2F: digits 2 and 15, giving "%2F"), so pass one path segment or query value, not
// a whole path.
std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

namespace {

// A member of `group` that is a number of the field's range, over `into`.
template <typename T>
void takeNumber(const nlohmann::json& group, const char* key, T& into) {
  const auto it = group.find(key);
  // A missing key, a string, a boolean or a fraction leaves the value that was there before.
  if (it == group.end() || !it->is_number_integer()) return;
  // Read as 64 bits and compared with the field's own maximum before narrowing: for an int32_t
  // field 2147483647 is taken, while 2147483648 and -1 are ignored rather than wrapped.
  const auto value = it->get<int64_t>();
  if (value >= 0 && static_cast<uint64_t>(value) <= static_cast<uint64_t>(std::numeric_limits<T>::max()))
    into = static_cast<T>(value);
}

void takeBounds(const nlohmann::json& group, ClientBounds& b) {
  if (!group.is_object()) return;
  takeNumber(group, "deadlineMs", b.deadlineMs);
  takeNumber(group, "fileDeadlineMs", b.fileDeadlineMs);
  takeNumber(group, "lowSpeedBytes", b.lowSpeedBytes);
  takeNumber(group, "lowSpeedWindowMs", b.lowSpeedWindowMs);
  takeNumber(group, "maxTextBytes", b.maxTextBytes);
  takeNumber(group, "maxFileBytes", b.maxFileBytes);
  takeNumber(group, "maxThumbnailBytes", b.maxThumbnailBytes);
}

}  // namespace

// Layers three sources, the later over the earlier: the defaults of ClientBounds, the members of
// "http", then the object inside it under the client's name. With "http" at deadlineMs 5000 and
// the client's object at 9000, that client gets 9000 and a client without an object gets 5000.
ClientBounds clientBounds(std::string_view client) {
  ClientBounds bounds;
  const auto http = settings::layerSetting("http");
  if (!http || !http->is_object()) return bounds;
  takeBounds(*http, bounds);
  if (const auto own = http->find(std::string(client)); own != http->end()) takeBounds(*own, bounds);
  return bounds;
}

// Copies the text cap as the body limit. The file and thumbnail bounds have no place in the
// session options and stay with the caller.
void applyBounds(SessionOptions& options, const ClientBounds& bounds) {
  options.deadlineMs = bounds.deadlineMs;
  options.lowSpeedBytes = bounds.lowSpeedBytes;
  options.lowSpeedWindowMs = bounds.lowSpeedWindowMs;
  options.maxBodyBytes = bounds.maxTextBytes;
}

// Padding may stand only at the tail: everything up to the last character that is not '=' must
// come from the token alphabet. So "abc==" passes, "a=b" fails on its inner '=', and an empty text
// or "==" fails at once.
bool isBearerToken(std::string_view token) {
  const size_t end = token.find_last_not_of('=');
  if (end == std::string_view::npos) return false;
  return std::all_of(token.begin(), token.begin() + static_cast<std::ptrdiff_t>(end) + 1, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-._~+/").find(c) != std::string_view::npos;
  });
}

// The options become a shared, constant block. A Request holds its own reference, so it can
// outlive the Session it was opened from.
Session::Session(SessionOptions options) : options_(std::make_shared<const SessionOptions>(std::move(options))) {}

// Parses with libcurl's own URL parser, so the parts judged here agree with what the transfer
// later connects to. On success the error, if asked for, is None; on failure the result is empty
// and the error holds the reason.
std::optional<Url> splitUrl(std::string_view text, UrlError* error) {
  initCurl();
  auto fail = [&](UrlError e) -> std::optional<Url> {
    if (error) *error = e;
    return std::nullopt;
  };
  if (error) *error = UrlError::None;
  CURLU* handle = curl_url();
  if (handle == nullptr) return fail(UrlError::Malformed);
  // A string_view need not end in a NUL, which curl_url_set expects.
  const std::string copy(text);
  // Strings from curl_url_get belong to the caller, so each is copied and freed here. A part the
  // URL lacks comes back as nullopt.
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
    // With this flag a URL that names no port yields its scheme's default, 443 for https, so port
    // is present for ordinary URLs too.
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
      // The parser has already refused ports that are not numbers up to 65535, so neither the
      // conversion nor the cast loses anything.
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
  // Both handles are owned here. libcurl keeps pointers to this object (its error buffer and the
  // callbacks' self), so a Transfer must stay at one address while easy lives.
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  char errorText[CURL_ERROR_SIZE] = {};

  // Copies of the request's settings that isFinal and connected consult; start fills them before
  // the transfer runs.
  bool follow = false;
  bool secure = false;
  bool proxyCredentials = false;
  int32_t status = 0;  // of the answer whose headers are being read
  std::vector<std::pair<std::string, std::string>> answerHeaders;
  bool blockEnded = false;   // the blank line after the current answer's headers came
  bool headersDone = false;  // ... and that answer is the caller's

  std::string body;  // arrived; body[bodyAt...] not yet pulled
  size_t bodyAt = 0;
  // Set by onBody when the buffer is full, cleared by read once less than kBodyBuffer is unread.
  bool recvPaused = false;

  std::string pending;  // the part of the upload body the caller gave last
  size_t pendingAt = 0;
  // uploadLength is what the request announced, uploaded what libcurl has taken so far over all
  // parts. The body is complete when they meet.
  uint64_t uploadLength = 0;
  uint64_t uploaded = 0;
  // readAsked tells send that libcurl has reached the body. sendPaused tells write that the
  // current part is used up and libcurl wants the next.
  bool readAsked = false;
  bool sendPaused = false;
  bool uploading = false;

  // Once finished is set, forced is looked at before result: an abort by this layer leaves result
  // at CURLE_OK, which on its own would look like success.
  bool finished = false;
  CURLcode result = CURLE_OK;
  Transport forced = Transport::Ok;
  const char* forcedWhy = nullptr;
  Clock::time_point lastActivity = Clock::now();

  // The bounds of the whole exchange and of its pace: the request's time
  // spent waiting, against its budget (zero: none).
  Clock::duration* waited = nullptr;
  Clock::duration budget{};
  uint32_t lowSpeedBytes = 0;
  Clock::duration lowSpeedWindow{};
  // A window's progress is moved minus movedAtWindow, so the total never needs resetting.
  uint64_t moved = 0;  // header, body and upload bytes
  uint64_t movedAtWindow = 0;
  Clock::duration waitedInWindow{};

  // The order matters: the easy handle leaves the multi before either is cleaned up, and the
  // header list goes last because the easy handle points to it. After an abort the handle is
  // already out of the multi, and libcurl lets a second removal pass.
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
    // Needs the whole header block, as Location decides. A 304, or a 302 without Location, is the
    // caller's answer even when redirects are followed.
    if (follow && status >= 300 && status < 400 && hasAnswerHeader("Location")) return false;
    if (proxyCredentials && status == 407) return false;
    return true;
  }

  // libcurl calls this once per complete header line. A status line drops the headers of the
  // answer before it, so after a redirect only the last answer's headers remain. Returning
  // anything but n would make libcurl fail the transfer.
  static size_t onHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t n = size * count;
    std::string_view line(data, n);
    t->lastActivity = Clock::now();
    t->moved += n;
    if (line.rfind("HTTP/", 0) == 0) {
      t->answerHeaders.clear();
      t->blockEnded = false;
      const size_t space = line.find(' ');
      t->status = 0;
      // Reads the digits after the first space: "HTTP/1.1 404 Not Found" goes 4, 40, 404 and stops
      // at the blank. The check against 1000 stops an endless run of digits before it can
      // overflow; "12345" ends as 1234. Without a space the status stays 0.
      for (size_t i = space == std::string_view::npos ? line.size() : space + 1;
           i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) && t->status < 1000; ++i)
        t->status = t->status * 10 + (line[i] - '0');
    } else if (trim(line).empty()) {
      t->blockEnded = true;
      if (t->isFinal()) t->headersDone = true;
    } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
      // Split at the first colon only, so a value such as a URL keeps its own colons.
      t->answerHeaders.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
    }
    return n;
  }

  static size_t onBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t n = size * count;
    // Body bytes settle that this answer is the caller's even where isFinal said no, as with a
    // proxy challenge libcurl could not meet.
    t->headersDone = true;
    t->lastActivity = Clock::now();
    // Checked before appending, so the buffer can pass kBodyBuffer by one delivery. Pausing takes
    // none of these bytes: libcurl delivers them again after the unpause, which is why moved is
    // not raised here.
    if (t->body.size() - t->bodyAt >= kBodyBuffer) {
      t->recvPaused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    t->body.append(data, n);
    t->moved += n;
    return n;
  }

  // Hands libcurl the part that write left in pending, as much as fits its buffer. With the part
  // used up it either returns 0, the end of the body, or pauses until write brings more.
  static size_t onUpload(char* buffer, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    t->readAsked = true;
    t->lastActivity = Clock::now();
    if (t->pendingAt < t->pending.size()) {
      const size_t n = std::min(size * count, t->pending.size() - t->pendingAt);
      std::memcpy(buffer, t->pending.data() + t->pendingAt, n);
      t->pendingAt += n;
      t->uploaded += n;
      t->moved += n;
      return n;
    }
    if (t->uploaded >= t->uploadLength) return 0;
    t->sendPaused = true;
    return CURL_READFUNC_PAUSE;
  }

  // Picks up the end of the transfer after curl_multi_perform, which reports the state of the
  // multi and not the result of the single request.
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
    // Plain http has no TLS time, so there the TCP connect time decides; for https a bare TCP
    // connection does not count yet.
    return secure ? tls > 0 : connect > 0;
  }

  // Ends the transfer from this side. Taking the handle out of the multi stops further callbacks,
  // while bytes already in body stay readable. Only the pointer to text is kept, so it must be a
  // literal or live as long as the transfer.
  void abort(Transport why, const char* text = nullptr) {
    finished = true;
    forced = why;
    forcedWhy = text;
    curl_multi_remove_handle(multi, easy);
  }

  bool bodyWaiting() const { return bodyAt < body.size(); }
  // Read bytes stay in place until the whole buffer is used, which saves moving the rest on each
  // read. Views into body are stale after this call.
  void consumed(size_t n) {
    bodyAt += n;
    if (bodyAt >= body.size()) {
      body.clear();
      bodyAt = 0;
    }
  }

  // The deadline and the pace of a connected peer; false once either has ended the transfer.
  bool withinBounds(Clock::duration step) {
    *waited += step;
    // The deadline also counts time spent connecting, unlike the pace below. Time between the
    // caller's calls counts for neither, because only pump adds to them.
    if (budget > Clock::duration::zero() && *waited >= budget) {
      abort(Transport::Timeout, "the exchange passed its deadline");
      return false;
    }
    if (lowSpeedBytes == 0 || lowSpeedWindow <= Clock::duration::zero() || !connected()) return true;
    waitedInWindow += step;
    if (waitedInWindow < lowSpeedWindow) return true;
    // With lowSpeedBytes 1000 and a window of 10 seconds, 999 bytes in that window end the
    // transfer and 1000 open a new window. Upload and header bytes count as well, so a peer that
    // is busy taking an upload is not slow.
    if (moved - movedAtWindow < lowSpeedBytes) {
      abort(Transport::Timeout, "the peer sent too slowly");
      return false;
    }
    waitedInWindow = {};
    movedAtWindow = moved;
    return true;
  }

  // Drives the transfer until `done` holds or it has ended.
  template <typename Done>
  bool pump(Done&& done, const std::function<bool()>& cancel, int32_t inactivityMs) {
    // Restarted on each call, or the time the caller spent elsewhere would count as the peer's
    // silence.
    lastActivity = Clock::now();
    Clock::time_point step = lastActivity;
    while (true) {
      // Asked before finished and cancel, so that bytes already buffered still reach the caller
      // after the transfer has ended.
      if (done()) return true;
      if (finished) return false;
      if (cancel && cancel()) {
        abort(Transport::Canceled);
        return false;
      }
      const Clock::time_point now = Clock::now();
      if (!withinBounds(now - step)) return false;
      step = now;
      int running = 0;
      curl_multi_perform(multi, &running);
      collect();
      // One perform can both fulfil the condition and end the transfer, as with a short answer.
      // The condition wins, and the end shows at the next call.
      if (done()) return true;
      if (finished) return false;
      if (inactivityMs > 0 && connected() && Clock::now() - lastActivity > std::chrono::milliseconds(inactivityMs)) {
        abort(Transport::Timeout);
        return false;
      }
      // Returns early when a socket has something to do, so the step limits only how late a cancel
      // or a time-out is noticed, not the throughput.
      curl_multi_poll(multi, nullptr, 0, kPollStepMs, nullptr);
    }
  }
};

// Nothing goes over the network yet. A refused URL gives null, with the reason in error.
std::unique_ptr<Request> Request::open(const Session& session, Method method, std::string_view url, UrlError* error) {
  auto split = splitUrl(url, error);
  if (!split) return nullptr;
  return std::unique_ptr<Request>(new Request(session.shared(), method, std::move(*split)));
}

Request::Request(std::shared_ptr<const SessionOptions> options, Method method, Url url)
    : options_(std::move(options)), method_(method), url_(std::move(url)) {}

// Defined here, where Transfer is a complete type that can be deleted.
Request::~Request() = default;

// A refused header is remembered, and start then fails the request even if the caller ignored the
// false. Otherwise the request would go out without a header the caller believes is set.
bool Request::setHeader(std::string_view name, std::string_view value) {
  const bool token = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return isTokenChar(static_cast<unsigned char>(c));
  });
  if (!token || splitsTheLine(value)) {
    refusedHeader_ = true;
    return false;
  }
  // Setting a name again replaces it whatever its case, so "content-type" takes the place of
  // "Content-Type". An empty value only removes.
  headers_.erase(std::remove_if(headers_.begin(), headers_.end(),
                                [&](const auto& h) { return equalNoCase(h.first, name); }),
                 headers_.end());
  if (!value.empty()) headers_.emplace_back(std::string(name), std::string(value));
  return true;
}

// Reaches a running transfer too. The time already waited stays counted, so a deadline below it
// ends the transfer at pump's next pass. Zero or less means no deadline.
void Request::setDeadline(int32_t ms) {
  deadlineMs_ = ms;
  if (transfer_) transfer_->budget = std::chrono::milliseconds(std::max(0, ms));
}

void Request::setBodyLimit(uint64_t bytes) { bodyLimit_ = bytes; }

void Request::setRefresh(bool refresh) { refresh_ = refresh; }
void Request::setFollowRedirects(bool follow) { follow_ = follow; }
void Request::setProxyCredentials(std::string user, std::string password) {
  proxyCredentials_.emplace(std::move(user), std::move(password));
}
void Request::setCancelCheck(std::function<bool()> cancel) { cancel_ = std::move(cancel); }

// Turns a failed transfer into a result, in order of weight: this layer's own abort, libcurl's
// error, and last a transfer that libcurl calls fine but that brought no usable answer.
SendResult Request::failure() const {
  const Transfer& t = *transfer_;
  if (t.forced != Transport::Ok) return {t.forced, 0, t.forcedWhy ? t.forcedWhy : transportName(t.forced)};
  if (t.result != CURLE_OK) {
    // A proxy that refused the tunnel (407 and the like) gave an answer; the line did not break.
    long connectCode = 0;
    curl_easy_getinfo(t.easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    if (connectCode >= 300) return {Transport::Ok, static_cast<int32_t>(connectCode), {}};
    // libcurl does not fill the error buffer for every failure; the generic text of the code
    // stands in when it is empty.
    return {classify(t.result), 0, t.errorText[0] ? t.errorText : curl_easy_strerror(t.result)};
  }
  // Ended without a status line, or inside the header block: nothing usable came back.
  if (t.status > 0) return {Transport::ConnectionError, 0, "the answer ended inside its headers"};
  return {Transport::ConnectionError, 0, "no status line"};
}

// Makes a fresh attempt: the old transfer goes and the count of body bytes restarts, but waited_
// is kept, so repeated attempts share one deadline. The checks come before any handle exists, and
// after a refusal transfer_ is null, so write, receive and read answer "not sent".
SendResult Request::start(std::optional<uint64_t> uploadLength) {
  initCurl();
  status_ = 0;
  transfer_.reset();
  handedOn_ = 0;
  Transport injected;
  if (takeFault(injected)) return {injected, 0, "injected fault"};
  if (refusedHeader_) return {Transport::Other, 0, "a header name or value that would split the request"};
  // The user agent comes from the session's options and never passes setHeader, so it gets the
  // same check here.
  if (splitsTheLine(options_->userAgent)) return {Transport::Other, 0, "a user agent that would split the request"};
  if (!url_.secure()) {
    // Bearer, Basic, Digest alike: credentials never go in the clear.
    for (const auto& [name, value] : headers_) {
      if (equalNoCase(name, "Authorization"))
        return {Transport::Other, 0, "credentials are never sent over plain http"};
    }
  }
  const auto budget = std::chrono::milliseconds(std::max(0, deadlineMs_.value_or(options_->deadlineMs)));
  // A repeated attempt whose earlier waits used up the budget ends here without connecting.
  if (budget > Clock::duration::zero() && waited_ >= budget)
    return {Transport::Timeout, 0, "the exchange passed its deadline"};
  auto t = std::make_unique<Transfer>();
  t->multi = curl_multi_init();
  t->easy = curl_easy_init();
  if (!t->multi || !t->easy) return {Transport::Other, 0, "no transfer"};
  t->follow = follow_;
  t->secure = url_.secure();
  // Points at the Request's own counter, which outlasts this transfer and carries the time over to
  // the next attempt.
  t->waited = &waited_;
  t->budget = budget;
  t->lowSpeedBytes = options_->lowSpeedBytes;
  t->lowSpeedWindow = std::chrono::milliseconds(std::max(0, options_->lowSpeedWindowMs));
  t->proxyCredentials = proxyCredentials_.has_value();
  CURL* e = t->easy;
  const SessionOptions& o = *options_;
  curl_easy_setopt(e, CURLOPT_URL, url_.text.c_str());
  // Keeps libcurl from using signals for its time-outs, which would disturb other threads of the
  // process.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorText);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  std::string caFile = o.caFile;
  // The session's file comes first, then the layer's setting; with neither, libcurl's built-in
  // choice stays.
  if (caFile.empty()) caFile = settings::layerSettingText("caFile").value_or("");
  if (!caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, caFile.c_str());
  if (!o.userAgent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, o.userAgent.c_str());
  // libcurl's connect time-out covers the name lookup as well, so the smaller of the two limits is
  // used. Resolve 5000 with connect 60000 gives 5000; with neither set it is 30000.
  const int32_t bound = o.resolveTimeoutMs > 0 ? o.resolveTimeoutMs : 30000;
  const int32_t connect = o.connectTimeoutMs > 0 ? std::min(o.connectTimeoutMs, bound) : bound;
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect));
  // An empty proxy string also switches off the proxies libcurl would read from the environment.
  // In a mode that neither line names, the option stays unset and those variables apply.
  if (o.proxy == ProxyMode::None) curl_easy_setopt(e, CURLOPT_PROXY, "");
  if (o.proxy == ProxyMode::Named) curl_easy_setopt(e, CURLOPT_PROXY, o.proxyUrl.c_str());
  // Keeps a proxy's answer to CONNECT away from onHeader, which would take its "200" for the
  // server's. failure therefore asks libcurl for the CONNECT code itself.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (proxyCredentials_) {
    curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, proxyCredentials_->first.c_str());
    curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, proxyCredentials_->second.c_str());
    // Lets libcurl choose the scheme from the proxy's challenge. That costs a first 407, which
    // isFinal passes over.
    curl_easy_setopt(e, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
  }
  if (follow_) {
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    // A request that began on https cannot be redirected down to http.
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
    // A missing length counts as an empty body, and send then goes straight on to the answer.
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
  // Asked for by hand and not through libcurl's own option, so the body arrives still compressed
  // and read can decode it under its cap.
  if (o.acceptGzip) t->headerList = curl_slist_append(t->headerList, "Accept-Encoding: gzip");
  if (refresh_) {
    t->headerList = curl_slist_append(t->headerList, "Cache-Control: no-cache");
    t->headerList = curl_slist_append(t->headerList, "Pragma: no-cache");
  }
  // curl_slist_append copies the text, so the temporary string is enough. The list itself is not
  // copied by libcurl and has to live as long as the transfer.
  for (const auto& [name, value] : headers_)
    t->headerList = curl_slist_append(t->headerList, (name + ": " + value).c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  if (curl_multi_add_handle(t->multi, e) != CURLM_OK) return {Transport::Other, 0, "no transfer"};
  // Moving the pointer leaves the object where it is, so the addresses given to the callbacks stay
  // valid. Nothing has been sent yet; the first pump does that.
  transfer_ = std::move(t);
  return {};
}

SendResult Request::waitForAnswer() {
  Transfer& t = *transfer_;
  t.pump([&] { return t.headersDone; }, cancel_, options_->receiveTimeoutMs);
  // An answer that looked passable (a challenge libcurl might have answered)
  // is the final one when the transfer ended on it without a body. libcurl
  // also ends a transfer "fine" that stopped inside the header block: that is
  // no answer at all.
  if (!t.headersDone && t.finished && t.forced == Transport::Ok && t.result == CURLE_OK && t.status > 0 &&
      t.blockEnded)
    t.headersDone = true;
  // A status of 0 means the status line could not be read, which is no answer even if its headers
  // ended.
  if (!t.headersDone || t.status == 0) {
    SendResult f = failure();
    status_ = f.status;
    return f;
  }
  status_ = t.status;
  inflater_.reset();
  // Decoded only when this layer asked for gzip; otherwise the caller gets the bytes as they came.
  // The choice is made anew for each answer.
  if (options_->acceptGzip && equalNoCase(header("Content-Encoding"), "gzip")) inflater_ = std::make_unique<GzipBody>();
  return {Transport::Ok, status_, {}};
}

// Without a body this runs through to the answer. With one it returns as soon as libcurl asks for
// body bytes, or the server answers early; the caller then goes on with write for each part and
// receive at the end.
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
  // Copied, so the caller's buffer is free again on return.
  t.pending.assign(static_cast<const char*>(data), size);
  t.pendingAt = 0;
  if (t.sendPaused) {
    t.sendPaused = false;
    curl_easy_pause(t.easy, CURLPAUSE_CONT);
  }
  // With a length of 100 and parts of 60 and 40, the first call returns once the 60 are taken and
  // onUpload has paused, the second once uploaded reaches 100, where no pause follows.
  if (t.pump([&] { return t.pendingAt == t.pending.size() && (t.sendPaused || t.uploaded >= t.uploadLength); },
             cancel_, options_->sendTimeoutMs))
    return {};
  // The server may finish its answer before the whole length was sent. If this part was taken,
  // that is no failure of the write, and receive reports the answer.
  if (t.finished && t.forced == Transport::Ok && t.result == CURLE_OK && t.pendingAt == t.pending.size()) return {};
  return failure();
}

SendResult Request::receive() {
  if (!transfer_) return {Transport::Other, 0, "not sent"};
  return waitForAnswer();
}

std::optional<uint64_t> Request::contentLength() const {
  const std::string value = header("Content-Length");
  // Nineteen digits reach at most 9999999999999999999, which still fits 64 bits, so the sum below
  // cannot overflow.
  if (value.empty() || value.size() > 19) return std::nullopt;
  uint64_t n = 0;
  for (char c : value) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  return n;
}

// Gives the first header of that name. An absent header and an empty one look the same to the
// caller.
std::string Request::header(std::string_view name) const {
  if (!transfer_) return {};
  for (const auto& [n, v] : transfer_->answerHeaders)
    if (equalNoCase(n, name)) return v;
  return {};
}

// Appends the next piece of the body to into and returns as soon as there is one. Buffered bytes
// go out before an error or the end is reported, so a broken transfer shows only after its last
// good bytes.
ReadResult Request::read(std::string& into) {
  if (!transfer_) return {Transport::Other, 0, "not sent"};
  Transfer& t = *transfer_;
  const uint64_t limit = bodyLimit();
  auto overLimit = [&] {
    // The rest of the buffer is dropped along with the transfer, so a later read finds the abort
    // and not more body.
    t.abort(Transport::Other, "the body passed its size limit");
    t.consumed(t.body.size());
    return ReadResult{Transport::Other, 0, "the body passed its size limit of " + std::to_string(limit) + " bytes"};
  };
  // Refused before a byte of it is pulled when its announced length says so already.
  if (limit > 0 && !inflater_ && contentLength().value_or(0) > limit) return overLimit();
  // A gzip part can decode to nothing yet: pull until something comes or the body ends.
  while (true) {
    t.pump([&] { return t.bodyWaiting(); }, cancel_, options_->receiveTimeoutMs);
    if (!t.bodyWaiting()) break;
    const std::string_view raw(t.body.data() + t.bodyAt, t.body.size() - t.bodyAt);
    size_t n = raw.size();
    if (inflater_) {
      const size_t before = into.size();
      // One more byte than the cap allows is enough to know it is passed.
      const uint64_t left = limit > 0 ? limit - std::min(limit, handedOn_) + 1 : kDecodePiece;
      size_t used = 0;
      // With a limit of 100 and 90 bytes handed on, left is 11, so the total can reach 101, just
      // enough to trip the check below.
      const bool fine = inflater_->feed(raw, into, static_cast<size_t>(std::min<uint64_t>(kDecodePiece, left)), used);
      n = into.size() - before;
      t.consumed(used);
      // Whatever decoded before the break is already in into, so a caller must not take its
      // content for a whole body.
      if (!fine) {
        t.consumed(t.body.size());
        return {Transport::ConnectionError, 0, "broken gzip body"};
      }
    } else {
      into.append(raw);
      t.consumed(raw.size());
    }
    // Counts decoded bytes, while consumed above counted compressed ones; the limit is about what
    // the caller receives.
    handedOn_ += n;
    if (limit > 0 && handedOn_ > limit) return overLimit();
    if (t.recvPaused && t.body.size() - t.bodyAt < kBodyBuffer) {
      // Cleared before the call, because curl_easy_pause may run onBody before it returns, and a
      // new pause set there must not be wiped out.
      t.recvPaused = false;
      curl_easy_pause(t.easy, CURLPAUSE_CONT);
    }
    if (n > 0) return {Transport::Ok, n, {}};
  }
  if (t.forced == Transport::Ok && t.result == CURLE_OK) {
    if (inflater_ && !inflater_->ended()) return {Transport::ConnectionError, 0, "gzip body cut short"};
    return {};
  }
  const SendResult f = failure();
  // failure reports a refused proxy tunnel as Ok with a status. In the middle of a body that would
  // read as success, so it becomes a connection error.
  return {f.transport == Transport::Ok ? Transport::ConnectionError : f.transport, 0, f.detail};
}

// The values found are kept and put back at the end of the scope, so scopes can nest as long as
// they end in reverse order.
ScopedSendFaults::ScopedSendFaults(int count, Transport transport)
    : previousCount_(gFaults.exchange(count)), previousTransport_(gFaultTransport.exchange(transport)) {}

ScopedSendFaults::~ScopedSendFaults() {
  gFaults.store(previousCount_);
  gFaultTransport.store(previousTransport_);
}

int ScopedSendFaults::remaining() { return gFaults.load(); }

}  // namespace platform::http
