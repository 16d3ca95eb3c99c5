#pragma once
// The one HTTP layer of the network clients, over libcurl: a shared Session
// (user agent, time-outs, proxy, CA file), a Request made from it, a blocking
// send that answers the status or one class of transport error, header reads,
// the body pulled chunk by chunk, and an upload streamed with its announced
// length.
//
// The policy is in the type: TLS exactly when the scheme is https, with
// certificate and host verification always on; redirects only to https (and
// to http from an http origin), never with the Authorization header to
// another host; no Authorization header over plain http; no header line that
// could split into two; an answer only once its header block has ended and a
// body only once it is whole; every wait and every body bounded.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::http {

class GzipBody;

// Why a send or a read ended without an answer.
enum class Transport {
  Ok,
  Timeout,          // no byte moved within the send or receive time-out, or the connect time-out
  CannotConnect,    // name not resolved, connection refused
  ConnectionError,  // the connection broke: send or receive failed, nothing or too little came back
  Resend,           // the request must be sent again (its body could not be rewound)
  Canceled,         // the request's cancel check answered true
  Other,            // TLS refused, protocol refused, a redirect refused, anything else
};
const char* transportName(Transport t);

enum class Method { Get, Post, Put, Delete };

enum class ProxyMode {
  Environment,  // libcurl's proxies from http_proxy, https_proxy and no_proxy
  None,
  Named,        // SessionOptions::proxyUrl
};

struct SessionOptions {
  std::string userAgent;
  int32_t connectTimeoutMs = 5000;
  int32_t sendTimeoutMs = 30000;
  int32_t receiveTimeoutMs = 30000;
  // Name resolution and connection together never take longer than this, even
  // when the connect time-out is 0 (which libcurl would read as its own default).
  int32_t resolveTimeoutMs = 30000;
  ProxyMode proxy = ProxyMode::Environment;
  std::string proxyUrl;
  // Certificates of the peer are checked against this file; empty: the layer's
  // setting "caFile" in platform.json, else the system's store.
  std::string caFile;
  // Asks for gzip answers and hands their bodies on decoded; a body whose
  // gzip stream is broken or cut short fails its read.
  bool acceptGzip = false;
  // The time a request may spend waiting on its peer, over all its sends (a
  // retry included) and reads, to the end of its body; then a wait ends as a
  // time-out. The caller's own pauses between them do not count. 0: none.
  int32_t deadlineMs = 0;
  // Fewer than `lowSpeedBytes` moved in `lowSpeedWindowMs` of waiting on a
  // connected peer ends the wait as a time-out: a peer that trickles never
  // trips the inactivity time-out. 0 in either: no such check.
  uint32_t lowSpeedBytes = 0;
  int32_t lowSpeedWindowMs = 0;
  // The most body bytes (decoded) read() hands on; a body that goes past them
  // fails its read. 0: no cap.
  uint64_t maxBodyBytes = 0;
};

// The bounds a network client puts on its exchanges. Defaults here; the
// layer's settings file may name others, for every client in its member
// "http" and for one client in "http" → "<client>" (tests make them small).
struct ClientBounds {
  int32_t deadlineMs = 120000;            // "deadlineMs": an exchange whose answer is a text or a status
  int32_t fileDeadlineMs = 1800000;       // "fileDeadlineMs": a file downloaded or any body uploaded
  uint32_t lowSpeedBytes = 1024;          // "lowSpeedBytes" per "lowSpeedWindowMs" of waiting
  int32_t lowSpeedWindowMs = 30000;
  uint64_t maxTextBytes = 8u << 20;       // "maxTextBytes": an answer read into memory
  uint64_t maxFileBytes = uint64_t{1} << 30;  // "maxFileBytes": a downloaded file, decoded
  uint64_t maxThumbnailBytes = 16u << 20;     // "maxThumbnailBytes": a thumbnail or an icon, decoded
};
ClientBounds clientBounds(std::string_view client);
// The deadline, the low-speed check and the text cap on a session's requests.
void applyBounds(SessionOptions& options, const ClientBounds& bounds);

// A session the accessor keeps, replaces and closes; requests copy its options,
// so closing it never pulls the ground from under a request that still runs.
class Session {
 public:
  explicit Session(SessionOptions options);
  const SessionOptions& options() const { return *options_; }
  std::shared_ptr<const SessionOptions> shared() const { return options_; }

 private:
  std::shared_ptr<const SessionOptions> options_;
};

// An address split as the clients' limits count it.
struct Url {
  static constexpr size_t kMaxHost = 255;
  static constexpr size_t kMaxPathAndQuery = 2047;
  std::string scheme;  // "http" or "https"
  std::string host;
  uint16_t port = 0;
  std::string pathAndQuery;  // "/" at least
  std::string text;          // the whole address as given
  bool secure() const { return scheme == "https"; }
};
enum class UrlError { None, Malformed, Scheme, HostTooLong, PathTooLong };
// Only http and https addresses are taken.
std::optional<Url> splitUrl(std::string_view text, UrlError* error = nullptr);
// A bearer token as RFC 6750 spells one: letters, digits and - . _ ~ + /,
// then any number of "=". Anything else from an account service is no token.
bool isBearerToken(std::string_view token);
// A text made safe as one query value or path segment: every byte but
// A-Z a-z 0-9 - . _ ~ as %XX.
std::string percentEncode(std::string_view text);

// What a send answers: the status of the final answer, or why there is none.
struct SendResult {
  Transport transport = Transport::Ok;
  int32_t status = 0;
  std::string detail;  // libcurl's message for a transport error
  bool ok() const { return transport == Transport::Ok; }
};

// What one pull of the body answers: bytes appended (0 and `Ok` is the end of the body).
struct ReadResult {
  Transport transport = Transport::Ok;
  size_t size = 0;
  std::string detail;
  bool ok() const { return transport == Transport::Ok; }
};

class Request {
 public:
  // Null with `error` set when the address is refused.
  static std::unique_ptr<Request> open(const Session& session, Method method, std::string_view url,
                                       UrlError* error = nullptr);
  ~Request();
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  const Url& url() const { return url_; }
  // Sets the header, replacing an earlier value of the same name: a retry never
  // sends it twice. An empty value removes it. A name that is not a token, or
  // a value holding CR, LF or NUL, is refused (false), and so is every later
  // send of the request: such bytes would end the line and start another.
  bool setHeader(std::string_view name, std::string_view value);
  // "Cache-Control: no-cache" and "Pragma: no-cache".
  void setRefresh(bool refresh);
  void setFollowRedirects(bool follow);
  // Credentials offered to a proxy that asks (407), for every scheme it names.
  void setProxyCredentials(std::string user, std::string password);
  // Asked between every step of a wait; true ends the send or read with Canceled.
  void setCancelCheck(std::function<bool()> cancel);
  // The session's deadline and body cap for this request alone (a file's,
  // say); either may be changed while the answer is read, the deadline still
  // counting the time already spent.
  void setDeadline(int32_t ms);
  void setBodyLimit(uint64_t bytes);

  // Sends the request and waits for the final answer's status and headers.
  // With `uploadLength` set the request carries a body of that many bytes and
  // send returns once the request has gone out: the body follows through
  // write() and the answer through receive(). A send after an earlier one
  // starts the request afresh (a retry).
  SendResult send(std::optional<uint64_t> uploadLength = std::nullopt);
  // Writes the next part of the announced body.
  SendResult write(const void* data, size_t size);
  // After the whole body: waits for the answer's status and headers.
  SendResult receive();

  int32_t status() const { return status_; }
  // The answer's Content-Length; nullopt when it sent none or a malformed one.
  std::optional<uint64_t> contentLength() const;
  // The final answer's header of that name (case-insensitive); "" when absent.
  std::string header(std::string_view name) const;
  // Appends what has arrived of the body to `into`, waiting for the next part
  // when nothing is there yet; a gzip body is decoded a bounded piece at a
  // time. size 0 with Ok: the whole body has come (its Content-Length
  // reached, its chunked or gzip stream ended). A body past its cap: Other.
  ReadResult read(std::string& into);
  // True when the body is a gzip stream that read() decodes: Content-Length
  // then counts the bytes on the wire, not those read() hands on.
  bool decodesBody() const { return inflater_ != nullptr; }

 private:
  struct Transfer;
  Request(std::shared_ptr<const SessionOptions> options, Method method, Url url);
  SendResult start(std::optional<uint64_t> uploadLength);
  SendResult waitForAnswer();
  SendResult failure() const;
  uint64_t bodyLimit() const { return bodyLimit_ ? *bodyLimit_ : options_->maxBodyBytes; }

  std::shared_ptr<const SessionOptions> options_;
  Method method_;
  Url url_;
  std::vector<std::pair<std::string, std::string>> headers_;
  bool refresh_ = false;
  bool follow_ = false;
  std::optional<std::pair<std::string, std::string>> proxyCredentials_;
  std::function<bool()> cancel_;
  bool refusedHeader_ = false;
  std::optional<int32_t> deadlineMs_;
  std::optional<uint64_t> bodyLimit_;
  // Time spent waiting on the peer, over every send and read of the request.
  std::chrono::steady_clock::duration waited_{};
  uint64_t handedOn_ = 0;  // body bytes read() gave the caller
  std::unique_ptr<Transfer> transfer_;
  std::unique_ptr<GzipBody> inflater_;
  int32_t status_ = 0;
};

// For tests: the next `count` sends of the process fail with `transport`
// before touching the network; the earlier count comes back at the end of the scope.
class ScopedSendFaults {
 public:
  ScopedSendFaults(int count, Transport transport);
  ~ScopedSendFaults();
  ScopedSendFaults(const ScopedSendFaults&) = delete;
  ScopedSendFaults& operator=(const ScopedSendFaults&) = delete;
  // Sends still to fail.
  static int remaining();

 private:
  int previousCount_;
  Transport previousTransport_;
};

}  // namespace platform::http
