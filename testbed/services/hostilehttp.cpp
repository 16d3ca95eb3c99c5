// hostilehttp [--port N] [--tls CERT KEY] [--record FILE] [--mode NAME] [--set KEY=VALUE]...
//             [--max-connections N]
// A raw HTTP/1.1 server on 127.0.0.1 that answers the way a broken or hostile
// peer does, written on plain sockets so that every byte and every close is
// its own choice (a library server would mend what we want broken). The first
// line it prints is the port it listens on. Each request's mode is the first
// segment of its path that names one (else --mode); parameters come from
// --set, then from path segments "key=value", then from the query, so a client
// that appends its own path to a base address still reaches the mode. It ends
// with its parent or on SIGTERM; connections, requests per connection and the
// time of each connection are bounded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/cli/Help.h"
#include "platform/cli/Options.h"

namespace {

// 0 lets the system choose a port.
const platform::cli::Field kPort{"--port", 0, 65535};
// At least 1, because the accept loop would end at once with 0.
const platform::cli::Field kMaxConnections{"--max-connections", 1, 1000000};

using Clock = std::chrono::steady_clock;
using Params = std::map<std::string, std::string>;

// Checked while the end of the head has not come yet; a longer unfinished head ends the connection
// without an answer.
constexpr size_t kMaxRequestHead = 64 * 1024;
// A request that announces more than these 64 MiB is dropped unread and unanswered.
constexpr uint64_t kMaxRequestBody = uint64_t{64} << 20;
constexpr int kRequestsPerConnection = 16;
// However slow a mode is told to be, a connection ends after this.
constexpr auto kConnectionLifetime = std::chrono::seconds(120);
// Bounds each wait for request bytes and, as a socket timeout, each read of the TLS handshake.
constexpr int kIdleReadMs = 10000;

// Gives back the exit code for main: 0 when help was asked for, 2 after a bad argument.
int usage(FILE* to) {
  std::fprintf(to,
               "usage: hostilehttp [--port N] [--tls CERT KEY] [--record FILE] [--mode NAME]\n"
               "                   [--set KEY=VALUE]... [--max-connections N]\n"
               "  a raw HTTP server on 127.0.0.1 with broken answers; prints the port first\n"
               "  the mode is the first path segment naming one (else --mode); parameters from --set,\n"
               "  path segments KEY=VALUE and the query; every mode takes status= and type=\n"
               "  modes:\n"
               "    ok          a whole answer: body=TEXT (default {\"ok\":true})\n"
               "    cut-headers the status line and part of the headers, then close\n"
               "    short       Content-Length length=1000, sent=400 of it, then close\n"
               "    chunked-open chunked, size=10000 bytes in chunks, no last chunk, then close\n"
               "    gzip-cut    gzip of a JSON text, cut halfway (Content-Length of the cut bytes)\n"
               "    gzip-bomb   gzip of mb=1024 MiB of zeros (about 1 MB on the wire)\n"
               "    huge        a JSON text of mb=64 MiB (chunked=1: without Content-Length)\n"
               "    trickle     one byte every ms=500 ms, bytes=100000 of them; where=body|headers\n"
               "    deep        a JSON text nested depth=100000 deep; kind=array|object\n"
               "  every connection: close=notify|abrupt decides how a TLS cut ends\n"
               "  --record FILE: one JSON line per request (method, path, headers)\n");
  return to == stdout ? 0 : 2;
}

// _exit may be called from a signal handler, where exit may not. It flushes nothing, which is why
// the record is flushed after each line.
void onTerm(int) { ::_exit(0); }

// Guards writes to the record file. The globals below are set by main before the first connection
// thread starts and only read after that, so they need no lock.
std::mutex gRecordLock;
FILE* gRecord = nullptr;
SSL_CTX* gTls = nullptr;
Params gDefaults;
std::string gDefaultMode;

// One accepted connection, plain or TLS, with its own deadline.
class Connection {
 public:
  // Takes over both the descriptor and the TLS session. The deadline runs from here, after any
  // handshake, on a clock that changes of the system time do not move.
  Connection(int fd, SSL* ssl) : fd_(fd), ssl_(ssl), until_(Clock::now() + kConnectionLifetime) {}
  ~Connection() {
    if (ssl_) SSL_free(ssl_);
    ::close(fd_);
  }
  bool expired() const { return Clock::now() > until_; }

  // Sends all of it or returns false. The deadline is checked before each partial write, so a
  // client that reads slowly but steadily is cut off too.
  bool send(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      if (expired()) return false;
      // The cap of 1 MiB keeps the size within the int that SSL_write takes, and brings the loop
      // back to the deadline check.
      const long n = ssl_ ? SSL_write(ssl_, p, static_cast<int>(std::min<size_t>(size, 1 << 20)))
                          : ::send(fd_, p, size, MSG_NOSIGNAL);
      if (n <= 0) return false;
      p += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  bool send(const std::string& s) { return send(s.data(), s.size()); }

  // Reads what comes within the idle bound; 0 at the end of the stream or on a failure.
  long receive(char* into, size_t size) {
    // Bytes that TLS has already decrypted are invisible to poll, which would wait for the socket
    // although data is at hand.
    if (ssl_ && SSL_pending(ssl_) > 0) return SSL_read(ssl_, into, static_cast<int>(size));
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, kIdleReadMs) <= 0) return 0;
    const long n = ssl_ ? SSL_read(ssl_, into, static_cast<int>(size)) : ::recv(fd_, into, size, 0);
    return n > 0 ? n : 0;
  }

  // A clean end: TLS says close_notify first, so the client sees an orderly end of stream.
  void close(bool abrupt) {
    // With `abrupt` the close_notify is left out, so a TLS client can tell that the stream was
    // cut. The descriptor itself stays open until the destructor closes it.
    if (ssl_ && !abrupt) SSL_shutdown(ssl_);
    ::shutdown(fd_, SHUT_RDWR);
  }

  void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

 private:
  int fd_;
  SSL* ssl_;
  Clock::time_point until_;
};

// Headers are a list and not a map, so their order and repeats survive into the record. `path` is
// `target` without the query.
struct Request {
  std::string method;
  std::string target;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  uint64_t bodyLength = 0;
};

int fromHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes percent-encoding and turns '+' into a space. A '%' without two hex digits after it stays
// as it is: "%41+%zz" gives "A %zz".
std::string decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && fromHex(s[i + 1]) >= 0 && fromHex(s[i + 2]) >= 0) {
      out += static_cast<char>(fromHex(s[i + 1]) * 16 + fromHex(s[i + 2]));
      i += 2;
    } else {
      out += s[i] == '+' ? ' ' : s[i];
    }
  }
  return out;
}

// Cuts at the first '=' and decodes afterwards, so "a=b=c" sets a to "b=c" and an encoded %3D can
// be part of a key. A later pair replaces an earlier one of the same key; a pair without '=' or
// with an empty key is ignored.
void addPair(Params& into, const std::string& pair) {
  const size_t eq = pair.find('=');
  if (eq == std::string::npos || eq == 0) return;
  into[decode(pair.substr(0, eq))] = decode(pair.substr(eq + 1));
}

// Empty parts are dropped: "//short/x/" by '/' gives "short" and "x". When the separator is not
// found, min turns npos into the end of the string, which ends the loop.
std::vector<std::string> split(const std::string& s, char by) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= s.size()) {
    const size_t next = std::min(s.find(by, at), s.size());
    if (next > at) parts.push_back(s.substr(at, next - at));
    at = next + 1;
  }
  return parts;
}

const char* const kModes[] = {"ok", "cut-headers", "short", "chunked-open", "gzip-cut",
                              "gzip-bomb", "huge", "trickle", "deep"};

// The mode and the parameters of one request.
std::string modeOf(const Request& r, Params& params) {
  // The order of filling makes the precedence, as each later source overwrites.
  // "/short/length=50/v1?sent=10" gives mode short with length 50 and sent 10; "v1" is passed
  // over.
  params = gDefaults;
  const size_t q = r.target.find('?');
  const std::vector<std::string> segments = split(r.target.substr(0, q), '/');
  std::string mode;
  for (const std::string& segment : segments) {
    if (mode.empty() && std::find(std::begin(kModes), std::end(kModes), segment) != std::end(kModes))
      mode = segment;
    else if (segment.find('=') != std::string::npos)
      addPair(params, segment);
  }
  // Still empty when no --mode was given either, which the caller answers with 404.
  if (mode.empty()) mode = gDefaultMode;
  if (q != std::string::npos)
    for (const std::string& pair : split(r.target.substr(q + 1), '&')) addPair(params, pair);
  return mode;
}

// The whole value must be a decimal number: "12" gives 12, while "12k" and an empty value give the
// fallback.
uint64_t number(const Params& p, const char* key, uint64_t fallback) {
  const auto it = p.find(key);
  if (it == p.end() || it->second.empty()) return fallback;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(it->second.c_str(), &end, 10);
  return *end == '\0' ? v : fallback;
}

// Unlike `number`, this keeps an empty value that was given, so "body=" asks for an empty body.
std::string text(const Params& p, const char* key, const std::string& fallback) {
  const auto it = p.find(key);
  return it == p.end() ? fallback : it->second;
}

// Each header line in `more` must bring its own line end; the last one added here is the blank
// line that closes the head.
std::string head(const Params& p, const std::string& defaultType, const std::string& more) {
  const uint64_t status = number(p, "status", 200);
  return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Status") +
         "\r\nContent-Type: " + text(p, "type", defaultType) + "\r\n" + more + "\r\n";
}

// Gives valid JSON of about `size` bytes. Each item takes 13 and the closing 7, so 20000 gives
// 1537 items and 19998 bytes. The last item has no comma, and even size 0 gives a whole text of 17
// bytes.
std::string jsonText(size_t size) {
  std::string s = "{\"items\":[";
  while (s.size() + 16 < size) s += "\"abcdefghij\",";
  s += "\"end\"]}";
  return s;
}

// A gzip stream of `raw`, whole.
std::string gzip(const std::string& raw) {
  z_stream z{};
  // Adding 16 to the window bits asks zlib for a gzip wrapper instead of its own.
  deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // Room for the worst case, so that one call with Z_FINISH completes the stream.
  std::string out(deflateBound(&z, raw.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Zeros of `mb` MiB, gzip-compressed as they are sent: the bomb never sits in memory.
bool sendBomb(Connection& c, uint64_t mb) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  static const std::vector<char> zeros(1 << 20, 0);
  std::vector<char> out(1 << 16);
  bool fine = true;
  // One round more than `mb`: the last feeds no input and only finishes the stream, so mb=0 still
  // sends a valid, empty gzip.
  for (uint64_t i = 0; i <= mb && fine; ++i) {
    const bool last = i == mb;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = last ? 0 : static_cast<uInt>(zeros.size());
    // A full output buffer means that zlib may hold more, so it is called again until it leaves
    // room; by then the round's input is used up.
    do {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      const size_t n = out.size() - z.avail_out;
      if (n > 0 && !c.send(out.data(), n)) fine = false;
    } while (fine && z.avail_out == 0);
  }
  deflateEnd(&z);
  return fine;
}

// The size goes ahead in hex: 1000 bytes start with "3e8". `data` must not be empty, because a
// chunk of size 0 would end the body.
std::string chunk(const std::string& data) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + data + "\r\n";
}

// Answers one request; false when the connection is to end after it.
bool answer(Connection& c, const Request& r) {
  Params p;
  const std::string mode = modeOf(r, p);
  const bool abrupt = text(p, "close", "notify") == "abrupt";
  // For modes that end on a cut: closes in the way the request chose and gives the false that ends
  // the serving loop.
  auto end = [&] {
    c.close(abrupt);
    return false;
  };
  if (mode == "ok") {
    const std::string body = text(p, "body", "{\"ok\":true}");
    return c.send(head(p, "application/json", "Content-Length: " + std::to_string(body.size()) + "\r\n") + body);
  }
  if (mode == "cut-headers") {
    // Stops in the middle of a header name, with no blank line, so the client never has a whole
    // head.
    c.send("HTTP/1.1 " + std::to_string(number(p, "status", 200)) + " OK\r\nContent-Type: application/json\r\nContent-Len");
    return end();
  }
  if (mode == "short") {
    const uint64_t length = number(p, "length", 1000);
    // No more than was announced is sent; with `sent` at or above `length` the body is whole.
    const uint64_t sent = std::min(length, number(p, "sent", 400));
    c.send(head(p, "application/octet-stream", "Content-Length: " + std::to_string(length) + "\r\n") +
           std::string(sent, 'x'));
    return end();
  }
  if (mode == "chunked-open") {
    const uint64_t size = number(p, "size", 10000);
    std::string out = head(p, "application/json", "Transfer-Encoding: chunked\r\n");
    // size=2500 makes chunks of 1000, 1000 and 500; the chunk of size 0 that would end the body is
    // left out.
    for (uint64_t at = 0; at < size; at += 1000) out += chunk(std::string(std::min<uint64_t>(1000, size - at), 'x'));
    c.send(out);
    return end();
  }
  if (mode == "gzip-cut") {
    const std::string whole = gzip(jsonText(number(p, "size", 20000)));
    // The length announced below is that of the cut bytes, so the HTTP message is whole and only
    // the gzip stream inside it breaks off.
    const std::string cut = whole.substr(0, whole.size() / 2);
    c.send(head(p, "application/json",
                "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(cut.size()) + "\r\n") + cut);
    return end();
  }
  if (mode == "gzip-bomb") {
    // No length is announced, as it is unknown before compressing; the end of the connection ends
    // the body.
    if (!c.send(head(p, "application/json", "Content-Encoding: gzip\r\nConnection: close\r\n"))) return false;
    sendBomb(c, number(p, "mb", 1024));
    return end();
  }
  if (mode == "huge") {
    const uint64_t size = number(p, "mb", 64) << 20;
    const bool chunked = number(p, "chunked", 0) != 0;
    const std::string piece = "\"abcdefghijklmnopqrstuvwxyz0123456789\",";
    const std::string open = "{\"items\":[", close = "\"end\"]}";
    // The whole pieces of 39 bytes that fit beside the 17 of the opening and closing. For mb=64
    // that is 1720739 pieces and a length of 67108838, 26 bytes under the 64 MiB. A size too small
    // for any piece leaves just the frame.
    const uint64_t pieces = size > open.size() + close.size() ? (size - open.size() - close.size()) / piece.size() : 0;
    const uint64_t length = open.size() + close.size() + pieces * piece.size();
    if (!c.send(head(p, "application/json",
                     chunked ? std::string("Transfer-Encoding: chunked\r\n")
                             : "Content-Length: " + std::to_string(length) + "\r\n")))
      return false;
    std::string block;
    // The text is sent in blocks of 4096 pieces, 159744 bytes each, so it is never in memory as a
    // whole.
    for (int i = 0; i < 4096; ++i) block += piece;
    auto put = [&](const std::string& s) { return c.send(chunked ? chunk(s) : s); };
    bool fine = put(open);
    for (uint64_t left = pieces; fine && left > 0;) {
      const uint64_t n = std::min<uint64_t>(left, 4096);
      // The last block may be shorter: mb=64 takes 420 full blocks and one of 419 pieces.
      fine = put(n == 4096 ? block : block.substr(0, n * piece.size()));
      left -= n;
    }
    // The chunked form needs its last, empty chunk for the body to be complete.
    if (fine) fine = put(close) && (!chunked || c.send("0\r\n\r\n"));
    // Only the chunked form lets the connection go on to another request.
    return fine && chunked;
  }
  if (mode == "trickle") {
    // A pause is capped at ten seconds, so the loop below comes back to the deadline in time.
    const int ms = static_cast<int>(std::min<uint64_t>(number(p, "ms", 500), 10000));
    const uint64_t bytes = number(p, "bytes", 100000);
    const bool inHeaders = text(p, "where", "body") == "headers";
    std::string start = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    // With where=headers the bytes pad out one header value and the head never ends; otherwise
    // they are spaces, which JSON allows ahead of a value that never comes.
    if (!inHeaders) start += "Content-Length: " + std::to_string(bytes) + "\r\n\r\n";
    else start += "X-Pad: ";
    if (!c.send(start)) return false;
    // The defaults would take 50000 seconds, so the connection's 120 second lifetime ends them
    // after about 240 bytes.
    for (uint64_t i = 0; i < bytes && !c.expired(); ++i) {
      c.pause(ms);
      if (!c.send(inHeaders ? "a" : " ")) return false;
    }
    return end();
  }
  if (mode == "deep") {
    // Capped at 67108864 levels, which bounds the memory for the body, built whole before it is
    // sent.
    const uint64_t depth = std::min<uint64_t>(number(p, "depth", 100000), uint64_t{1} << 26);
    const bool object = text(p, "kind", "array") == "object";
    std::string body;
    // A level takes six bytes as an object, five to open and one to close, or two as an array.
    body.reserve(depth * (object ? 6 : 2) + 2);
    for (uint64_t i = 0; i < depth; ++i) body += object ? "{\"a\":" : "[";
    // The innermost object needs a value: depth=2 gives {"a":{"a":1}}, while arrays of depth 2
    // give [[]].
    body += object ? "1" : "";
    for (uint64_t i = 0; i < depth; ++i) body += object ? "}" : "]";
    return c.send(head(p, "application/json", "Content-Length: " + std::to_string(body.size()) + "\r\n") + body);
  }
  // No mode was named. The answer is complete, so the connection can take another request.
  c.send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
  return true;
}

void record(const Request& r) {
  if (!gRecord) return;
  nlohmann::json line = {{"method", r.method}, {"path", r.path}, {"target", r.target}, {"bodyLength", r.bodyLength}};
  line["headers"] = nlohmann::json::array();
  for (const auto& [n, v] : r.headers) line["headers"].push_back({n, v});
  // Invalid UTF-8 from the client is replaced, as a strict dump would throw and end the program
  // from this thread.
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::lock_guard lock(gRecordLock);
  std::fwrite(text.data(), 1, text.size(), gRecord);
  // Flushed at once, so a test finds the line in the file before the answer goes out.
  std::fflush(gRecord);
}

// Parses the head at the start of `buffer` when it is all there; false while it is not.
bool parseHead(const std::string& buffer, size_t headEnd, Request& r) {
  // `headEnd` must lie just after the line end of the last header, so that each line up to it has
  // a "\r\n" to be found.
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < headEnd) {
      const size_t eol = buffer.find("\r\n", at);
      out.push_back(buffer.substr(at, eol - at));
      at = eol + 2;
    }
    return out;
  }();
  if (lines.empty()) return false;
  const std::vector<std::string> words = split(lines[0], ' ');
  // Method and target are required; the version after them is not looked at.
  if (words.size() < 2) return false;
  r.method = words[0];
  r.target = words[1];
  r.path = r.target.substr(0, r.target.find('?'));
  for (size_t i = 1; i < lines.size(); ++i) {
    const size_t colon = lines[i].find(':');
    if (colon == std::string::npos) continue;
    std::string value = lines[i].substr(colon + 1);
    // Drops leading spaces only. For a value of nothing but spaces the position is npos and the
    // erase empties it.
    value.erase(0, value.find_first_not_of(' '));
    r.headers.emplace_back(lines[i].substr(0, colon), value);
    // Header names ignore case. When the header is repeated, the last one counts.
    if (strcasecmp(r.headers.back().first.c_str(), "Content-Length") == 0)
      r.bodyLength = std::strtoull(value.c_str(), nullptr, 10);
  }
  return true;
}

// Runs on a thread of its own and owns `fd`: a failed handshake closes it here, and after that the
// Connection does so on every return.
void serve(int fd) {
  SSL* ssl = nullptr;
  if (gTls) {
    ssl = SSL_new(gTls);
    SSL_set_fd(ssl, fd);
    // Limits the handshake's reads, so a client that connects and stays silent does not hold the
    // thread.
    timeval t{kIdleReadMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    if (SSL_accept(ssl) <= 0) {
      SSL_free(ssl);
      ::close(fd);
      return;
    }
  }
  Connection c(fd, ssl);
  std::string buffer;
  char part[16384];
  // Only complete requests are counted; rounds that just read more of a head are held by the size
  // limit and the deadline.
  for (int served = 0; served < kRequestsPerConnection && !c.expired();) {
    // Looked for before any read, because the buffer may already hold the next request, sent along
    // with the last one.
    const size_t headEnd = buffer.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
      if (buffer.size() > kMaxRequestHead) return;
      const long n = c.receive(part, sizeof part);
      if (n <= 0) return;
      buffer.append(part, static_cast<size_t>(n));
      continue;
    }
    Request r;
    // The two extra bytes take in the line end of the last header, which is the first half of the
    // "\r\n\r\n" found.
    if (!parseHead(buffer, headEnd + 2, r) || r.bodyLength > kMaxRequestBody) return;
    // The body is taken and dropped before the answer, as a server reads an upload.
    buffer.erase(0, headEnd + 4);
    uint64_t left = r.bodyLength;
    // The part of the body that came along with the head. With 100 bytes announced and 30 here, 70
    // are still to be read; anything beyond the body stays for the next request.
    const size_t inHand = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
    buffer.erase(0, inHand);
    left -= inHand;
    while (left > 0) {
      // Never asks for more than the rest of the body, so the start of a following request is not
      // swallowed.
      const long n = c.receive(part, static_cast<size_t>(std::min<uint64_t>(left, sizeof part)));
      if (n <= 0) return;
      left -= static_cast<uint64_t>(n);
    }
    // Recorded before the answer, so a client that has its answer finds its line.
    record(r);
    ++served;
    if (!answer(c, r)) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (platform::cli::askedForHelp(argc, argv)) return usage(stdout);
  int port = 0;
  long maxConnections = 1000;
  std::string cert, key, recordFile;
  for (int i = 1; i < argc; ++i) {
    // An option that lacks its value fails its condition and ends up as an unknown argument.
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      long long n = 0;
      if (auto bad = platform::cli::readNumber(kPort, argv[++i], n)) {
        std::fprintf(stderr, "hostilehttp: %s\n", bad->c_str());
        return usage(stderr);
      }
      port = static_cast<int>(n);
    } else if (arg == "--tls" && i + 2 < argc) {
      cert = argv[++i];
      key = argv[++i];
    } else if (arg == "--record" && i + 1 < argc) {
      recordFile = argv[++i];
    } else if (arg == "--mode" && i + 1 < argc) {
      gDefaultMode = argv[++i];
      if (std::find(std::begin(kModes), std::end(kModes), gDefaultMode) == std::end(kModes)) {
        std::fprintf(stderr, "hostilehttp: no mode named %s\n", gDefaultMode.c_str());
        return usage(stderr);
      }
    } else if (arg == "--set" && i + 1 < argc && std::strchr(argv[i + 1], '=')) {
      addPair(gDefaults, argv[++i]);
    } else if (arg == "--max-connections" && i + 1 < argc) {
      long long n = 0;
      if (auto bad = platform::cli::readNumber(kMaxConnections, argv[++i], n)) {
        std::fprintf(stderr, "hostilehttp: %s\n", bad->c_str());
        return usage(stderr);
      }
      maxConnections = static_cast<long>(n);
    } else {
      std::fprintf(stderr, "hostilehttp: unknown argument %s\n", argv[i]);
      return usage(stderr);
    }
  }
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The death signal covers only a parent that dies after prctl. One that was gone before has left
  // this process to process 1, so it ends here.
  if (::getppid() == 1) return 1;
  if (!cert.empty()) {
    gTls = SSL_CTX_new(TLS_server_method());
    // The certificate is loaded first, so that loading the key also checks that the two belong
    // together.
    if (!gTls || SSL_CTX_use_certificate_chain_file(gTls, cert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(gTls, key.c_str(), SSL_FILETYPE_PEM) != 1) {
      std::fprintf(stderr, "hostilehttp: cannot use the certificate %s and key %s\n", cert.c_str(), key.c_str());
      return 1;
    }
  }
  if (!recordFile.empty() && !(gRecord = std::fopen(recordFile.c_str(), "a"))) {
    std::fprintf(stderr, "hostilehttp: cannot write %s\n", recordFile.c_str());
    return 1;
  }
  // SIGPIPE is ignored below because SSL_write, unlike send, takes no MSG_NOSIGNAL, and a client
  // that hangs up would otherwise end the program.
  struct sigaction action {};
  action.sa_handler = onTerm;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // Address reuse lets a fixed port be bound again while connections of an earlier run still
  // linger on it.
  const int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t size = sizeof address;
  // getsockname puts the real port into `address`, which matters when port 0 was asked for.
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 64) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    std::fprintf(stderr, "hostilehttp: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  // Printed only once the socket listens, so whoever reads the line can connect at once. The flush
  // is needed because output to a pipe is buffered.
  std::printf("%d\n", ntohs(address.sin_port));
  std::fflush(stdout);
  // A failed accept counts too. TCP_NODELAY lets the single bytes of a trickle go out without
  // being gathered.
  for (long accepted = 0; accepted < maxConnections; ++accepted) {
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    // Nobody joins the thread; it frees its connection itself.
    std::thread(serve, fd).detach();
  }
  // The last connections finish within their own bound; the program ends with them.
  std::this_thread::sleep_for(kConnectionLifetime);
  return 0;
}
