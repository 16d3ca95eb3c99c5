// The HTTP layer against the stand-in services over HTTP and HTTPS and
// against tinyproxy with basic authentication, each started once for the suite.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/crypto/Digest.h"
#include "platform/http/Http.h"
#include "testbed/services/HeapWatch.h"
#include "testbed/services/ServiceProcess.h"
#include "testbed/services/TestAuthority.h"

namespace platform::http {
// Failures name the transport class, not its bytes.
void PrintTo(Transport t, std::ostream* out) { *out << transportName(t); }
}  // namespace platform::http

namespace fs = std::filesystem;
using namespace platform::http;
using testbed::services::ServiceProcess;
using testbed::services::TestAuthority;

namespace {

// Gives the first of the two usual places that holds an executable, or an empty text, which makes
// the suite's setup fail with a hint.
std::string tinyproxyProgram() {
  for (const char* p : {"/usr/bin/tinyproxy", "/usr/sbin/tinyproxy"})
    if (::access(p, X_OK) == 0) return p;
  return {};
}

// Keeps one set of server processes, certificates and record files for the suite, because starting
// them for each test would be slow. The members are static for that reason. Tests see the servers'
// record files grow over the whole run, so they compare counts before and after and do not expect
// an empty record.
class HttpRoad : public ::testing::Test {
 protected:
  static inline fs::path folder;
  // The servers use certificates of the first authority. The second signs nothing here and only
  // serves as a trust root that does not fit.
  static inline std::optional<TestAuthority> authority, stranger;
  static inline ServiceProcess* plain = nullptr;
  static inline ServiceProcess* tls = nullptr;
  static inline ServiceProcess* proxy = nullptr;
  static inline ServiceProcess* hostile = nullptr;
  static inline ServiceProcess* hostileTls = nullptr;
  static inline int plainPort = 0, tlsPort = 0, proxyPort = 0, hostilePort = 0, hostileTlsPort = 0;
  static inline std::string record, hostileRecord;

  static void SetUpTestSuite() {
    // Loopback is reached directly whatever proxies the machine names.
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    folder = fs::temp_directory_path() / ("http-road-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    authority = TestAuthority::make(folder, "road");
    stranger = TestAuthority::make(folder, "stranger");
    // The lines below use the authority's file names, so both authorities have to exist before a
    // server is started.
    ASSERT_TRUE(authority && stranger);
    record = (folder / "requests.jsonl").string();
    plain = new ServiceProcess;
    tls = new ServiceProcess;
    // Port 0 lets the system choose a free port, which the server then reports in its ready line.
    // Both servers write to the same record, so a count covers HTTP and HTTPS together.
    ASSERT_TRUE(plain->start(testbed::services::simservicesProgram(), {"--port", "0", "--record", record}));
    ASSERT_TRUE(tls->start(testbed::services::simservicesProgram(),
                           {"--port", "0", "--record", record, "--tls", authority->certFile, authority->keyFile}));
    plainPort = std::stoi(plain->readyLine());
    tlsPort = std::stoi(tls->readyLine());
    hostileRecord = (folder / "hostile.jsonl").string();
    hostile = new ServiceProcess;
    hostileTls = new ServiceProcess;
    ASSERT_TRUE(hostile->start(testbed::services::hostilehttpProgram(), {"--port", "0", "--record", hostileRecord}));
    ASSERT_TRUE(hostileTls->start(testbed::services::hostilehttpProgram(),
                                  {"--port", "0", "--record", hostileRecord, "--tls", authority->certFile,
                                   authority->keyFile}));
    hostilePort = std::stoi(hostile->readyLine());
    hostileTlsPort = std::stoi(hostileTls->readyLine());

    const std::string tinyproxy = tinyproxyProgram();
    ASSERT_FALSE(tinyproxy.empty()) << "tinyproxy is missing: scripts/setup installs it";
    // The proxy's port has to stand in its configuration file, so a free one is picked beforehand.
    // The file stream is a temporary that closes at the end of its statement, so the text is on
    // disk before the proxy starts.
    proxyPort = testbed::services::freeLoopbackPort();
    const fs::path conf = folder / "tinyproxy.conf";
    std::ofstream(conf) << "Port " << proxyPort << "\nListen 127.0.0.1\nTimeout 10\nMaxClients 8\n"
                        << "BasicAuth road-user road-secret\nLogLevel Info\n";
    proxy = new ServiceProcess;
    ASSERT_TRUE(proxy->start(tinyproxy, {"-d", "-c", conf.string()}, 
                             "Accepting connections"));
  }

  static void TearDownTestSuite() {
    // Deleting a null pointer does nothing, so this also works after a setup that stopped halfway.
    // The folder goes last, once the processes that write into it have been deleted.
    delete plain;
    delete tls;
    delete proxy;
    delete hostile;
    delete hostileTls;
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  static std::string plainUrl(const std::string& path) { return "http://127.0.0.1:" + std::to_string(plainPort) + path; }
  static std::string tlsUrl(const std::string& path, const std::string& host = "127.0.0.1") {
    return "https://" + host + ":" + std::to_string(tlsPort) + path;
  }

  static std::string hostileUrl(const std::string& path, bool secure) {
    return (secure ? "https://127.0.0.1:" + std::to_string(hostileTlsPort) : "http://127.0.0.1:" + std::to_string(hostilePort)) +
           path;
  }

  // The paths the hostile servers were asked for.
  static std::vector<std::string> hostilePaths() {
    std::vector<std::string> paths;
    std::ifstream in(hostileRecord);
    for (std::string line; std::getline(in, line);) {
      // Parsing without exceptions marks a bad line as discarded, so a line that is not complete
      // JSON is skipped.
      auto j = nlohmann::json::parse(line, nullptr, false);
      if (!j.is_discarded()) paths.push_back(j["path"]);
    }
    return paths;
  }

  // After a hostile answer the same session still serves a plain one.
  static void expectNextServed(const Session& session, bool secure, const std::string& after) {
    // A new request on the old session shows that a broken connection or an unfinished transfer is
    // not carried over into the next exchange.
    auto next = Request::open(session, Method::Get, hostileUrl("/ok", secure));
    ASSERT_EQ(next->send().status, 200) << "after " << after;
    ReadResult last;
    EXPECT_EQ(body(*next, &last), "{\"ok\":true}") << "after " << after;
    EXPECT_EQ(last.transport, Transport::Ok) << "after " << after;
  }


  // The common starting point: trust in the suite's own authority, no proxy, and a receive
  // time-out of five seconds. Tests copy it and change only the fields they are about.
  static SessionOptions options() {
    SessionOptions o;
    o.userAgent = "road-test";
    o.caFile = authority->caFile;
    o.proxy = ProxyMode::None;
    o.receiveTimeoutMs = 5000;
    return o;
  }

  // The recorded lines whose path is `path`, oldest first.
  static std::vector<nlohmann::json> recorded(const std::string& path) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) {
      auto j = nlohmann::json::parse(line, nullptr, false);
      // The recorded path has no query, so a request for /probe/echo?retry=1 is found under
      // /probe/echo.
      if (!j.is_discarded() && j["path"] == path) lines.push_back(j);
    }
    return lines;
  }

  // Each header is a pair of name and value, and repeated ones stay separate, which is what lets a
  // test notice a header sent twice. The name has to match in case as well.
  static int headerCount(const nlohmann::json& line, const std::string& name) {
    int n = 0;
    for (const auto& h : line["headers"])
      if (h[0] == name) ++n;
    return n;
  }

  // Each read appends to the text, and the loop ends at an error or at a read of size 0, which
  // marks the end of the body. The closing result goes to `last`, so a caller can tell a whole
  // body from a broken one; the returned text alone does not show it.
  static std::string body(Request& request, ReadResult* last = nullptr) {
    std::string all;
    // The bound keeps a read that makes no progress from hanging the suite.
    for (int i = 0; i < 100000; ++i) {
      ReadResult r = request.read(all);
      if (!r.ok() || r.size == 0) {
        if (last) *last = r;
        break;
      }
    }
    return all;
  }
};

TEST_F(HttpRoad, SplitsAddressesWithinTheirLimits) {
  // The slash counts towards the path: 2046 letters make 2047 characters and pass, 2047 letters
  // make 2048 and are refused. A host of 256 characters is too long as well.
  struct Case {
    std::string url;
    UrlError error;
  } cases[] = {
      {"https://example.test:8443/a/b?c=d", UrlError::None},
      {"http://example.test", UrlError::None},
      {"file:///etc/passwd", UrlError::Scheme},
      {"ftp://example.test/", UrlError::Scheme},
      {"https://" + std::string(256, 'h') + "/", UrlError::HostTooLong},
      {"https://example.test/" + std::string(2047, 'p'), UrlError::PathTooLong},
      {"https://example.test/" + std::string(2046, 'p'), UrlError::None},
      {"not a url", UrlError::Malformed},
  };
  for (const Case& c : cases) {
    // The variable starts without a value, so splitUrl has to write None on success too and not
    // only report failures.
    UrlError error;
    const auto url = splitUrl(c.url, &error);
    EXPECT_EQ(error, c.error) << c.url.substr(0, 60);
    EXPECT_EQ(url.has_value(), c.error == UrlError::None);
  }
  const auto url = splitUrl("https://example.test:8443/a/b?c=d");
  EXPECT_EQ(url->host, "example.test");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->pathAndQuery, "/a/b?c=d");
  EXPECT_TRUE(url->secure());
  // An address without a port takes the default of its scheme, and its path may be missing
  // altogether.
  EXPECT_EQ(splitUrl("http://example.test")->port, 80);
}

TEST_F(HttpRoad, ChoosesTlsByTheSchemeAndAlwaysVerifies) {
  // This session trusts only the second authority, so the server's otherwise valid certificate has
  // to be rejected.
  SessionOptions foreign = options();
  foreign.caFile = stranger->caFile;
  // The scheme alone decides about TLS, whatever the port. A failed handshake or certificate check
  // ends as Other, and a request in the clear to the TLS port ends as ConnectionError. Status 0
  // means that no answer was accepted.
  struct Case {
    const char* name;
    std::string url;
    SessionOptions options;
    Transport transport;
    int status;
  } cases[] = {
      {"https on a port other than 443", tlsUrl("/probe/echo"), options(), Transport::Ok, 200},
      {"https by the name in the certificate", tlsUrl("/probe/echo", "localhost"), options(), Transport::Ok, 200},
      {"http to the TLS port goes out in the clear", "http://127.0.0.1:" + std::to_string(tlsPort) + "/probe/echo",
       options(), Transport::ConnectionError, 0},
      {"https to a plain server", "https://127.0.0.1:" + std::to_string(plainPort) + "/probe/echo", options(),
       Transport::Other, 0},
      {"a certificate from another authority", tlsUrl("/probe/echo"), foreign, Transport::Other, 0},
      {"plain http", plainUrl("/probe/echo"), options(), Transport::Ok, 200},
  };
  for (const Case& c : cases) {
    // Trust belongs to the session, so each case opens its own; a shared one could also reuse a
    // connection that was already verified.
    Session session(c.options);
    auto request = Request::open(session, Method::Get, c.url);
    ASSERT_TRUE(request) << c.name;
    const SendResult sent = request->send();
    EXPECT_EQ(sent.transport, c.transport) << c.name << ": " << sent.detail;
    EXPECT_EQ(sent.status, c.status) << c.name;
  }
}

TEST_F(HttpRoad, RedirectsOnlyWhereThePolicyAllows) {
  Session session(options());
  // The target goes into the query as it is, so each case can choose the scheme and host to which
  // the server redirects.
  auto to = [](const std::string& target) { return "/probe/redirect?to=" + target; };
  // A redirect may keep its scheme but may not drop from https to http or lead to a file. A
  // refused one gives Other and status 0, not the 302, so a caller cannot mistake it for an
  // answer.
  struct Case {
    const char* name;
    std::string url;
    bool follow;
    Transport transport;
    int status;
  } cases[] = {
      {"https to https is followed", tlsUrl(to(tlsUrl("/probe/echo"))), true, Transport::Ok, 200},
      {"https to http is refused", tlsUrl(to(plainUrl("/probe/echo"))), true, Transport::Other, 0},
      {"http to http is followed", plainUrl(to(plainUrl("/probe/echo"))), true, Transport::Ok, 200},
      {"to file:// is refused", tlsUrl(to("file:///etc/passwd")), true, Transport::Other, 0},
      {"not followed: the 302 is the answer", tlsUrl(to(tlsUrl("/probe/echo"))), false, Transport::Ok, 302},
      {"a loop ends", tlsUrl("/probe/redirect?loop=1"), true, Transport::Other, 0},
  };
  for (const Case& c : cases) {
    auto request = Request::open(session, Method::Get, c.url);
    request->setFollowRedirects(c.follow);
    const SendResult sent = request->send();
    EXPECT_EQ(sent.transport, c.transport) << c.name << ": " << sent.detail;
    EXPECT_EQ(sent.status, c.status) << c.name;
    if (c.status == 302) {
      // When redirects are not followed, the caller gets the target from the answer's own header.
      EXPECT_EQ(request->header("location"), tlsUrl("/probe/echo"));
    }
  }
}

TEST_F(HttpRoad, NeverForwardsTheBearerHeaderToAnotherHost) {
  Session session(options());
  // The first round redirects to the same host and expects the header once; the second changes
  // only the host name, to localhost, and expects it gone. Port and server stay the same, so the
  // name alone makes the difference.
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    const std::string path = "/probe/status";
    const size_t before = recorded(path).size();
    auto request = Request::open(session, Method::Get, tlsUrl("/probe/redirect?to=" + tlsUrl(path, host)));
    request->setFollowRedirects(true);
    request->setHeader("Authorization", "Bearer road-token");
    ASSERT_EQ(request->send().status, 200) << host;
    const auto lines = recorded(path);
    // Exactly one new line proves that the redirect was followed, so a missing header cannot come
    // from a request that did not arrive.
    ASSERT_EQ(lines.size(), before + 1) << host;
    EXPECT_EQ(headerCount(lines.back(), "Authorization"), host == "127.0.0.1" ? 1 : 0) << host;
  }
  // Nor any credentials over plain http at all, whatever their scheme.
  const std::string path = "/probe/echo";
  const size_t before = recorded(path).size();
  // The last value has no scheme in front, so the rule cannot be a search for known schemes such
  // as Bearer or Basic.
  for (const char* credentials : {"Bearer road-token", "Basic cm9hZDpzZWNyZXQ=", "Digest username=\"road\", nonce=\"n\"",
                                  "road-token"}) {
    auto clear = Request::open(session, Method::Get, plainUrl(path));
    clear->setHeader("Authorization", credentials);
    EXPECT_EQ(clear->send().transport, Transport::Other) << credentials;
  }
  // An unchanged count shows that the requests were refused before anything reached the server,
  // not after the credentials had gone out.
  EXPECT_EQ(recorded(path).size(), before);
}

TEST_F(HttpRoad, RefusesHeaderLinesThatWouldSplitTheRequest) {
  Session session(options());
  // Sent as it stands, this value would end the first request early and put a second one for
  // /smuggled on the same connection.
  const std::string smuggling = "tok\r\nContent-Length: 0\r\n\r\nGET /smuggled HTTP/1.1\r\nHost: x\r\n";
  struct Case {
    const char* name;
    std::string header, value;
  } cases[] = {
      {"a token that carries a second request", "Authorization", "Bearer " + smuggling},
      {"a bare line feed", "X-Note", "one\ntwo: three"},
      {"a bare carriage return", "X-Note", "one\rtwo"},
      {"a NUL", "X-Note", std::string("one\0two", 7)},
      {"a name with a colon", "X-Note: injected", "v"},
      {"a name with a space", "X Note", "v"},
      {"an empty name", "", "v"},
  };
  for (const Case& c : cases) {
    auto request = Request::open(session, Method::Get, hostileUrl("/ok", true));
    // A refused header marks the whole request as failed. Otherwise a caller that ignores the
    // answer would send the request without its Authorization header.
    EXPECT_FALSE(request->setHeader(c.header, c.value)) << c.name;
    // Setting it right afterwards does not make the request sendable again.
    request->setHeader("X-Later", "fine");
    EXPECT_EQ(request->send().transport, Transport::Other) << c.name;
  }
  // The server's own record is the proof here: the client's error alone would not show that no
  // bytes had left.
  for (const std::string& path : hostilePaths()) EXPECT_NE(path, "/smuggled");
  SessionOptions splitAgent = options();
  // The user agent comes from the session's options and has no call that could refuse it, so the
  // failure shows only at send.
  splitAgent.userAgent = "road\r\nX-Injected: 1";
  auto agent = Request::open(Session(splitAgent), Method::Get, hostileUrl("/ok", true));
  EXPECT_EQ(agent->send().transport, Transport::Other);
  // A value with tabs and any other text is a header like any other.
  auto fine = Request::open(session, Method::Get, hostileUrl("/ok", true));
  // The tab is a control character that a header value may contain, unlike CR, LF and NUL.
  EXPECT_TRUE(fine->setHeader("Authorization", "Bearer abc-._~+/=\tx"));
  EXPECT_EQ(fine->send().status, 200);
}

TEST_F(HttpRoad, TakesAnAnswerOnlyWhenItsHeadersEndedAndItsBodyIsWhole) {
  SessionOptions gzip = options();
  // The case with the cut gzip stream needs decoding, because its transfer is whole and only the
  // decoder can notice the missing end.
  gzip.acceptGzip = true;
  const Session session(gzip);
  // A failure before the headers end belongs to send, and a later one to the read that meets it.
  // Where send fails, the `read` column is not looked at.
  struct Case {
    const char* name;
    std::string path;
    bool secure;
    Transport sent, read;  // the send's answer; the read's end when the send answered
  } cases[] = {
      {"headers cut, plain", "/cut-headers", false, Transport::ConnectionError, Transport::Ok},
      {"headers cut, TLS closed cleanly", "/cut-headers", true, Transport::ConnectionError, Transport::Ok},
      {"headers cut, TLS closed abruptly", "/cut-headers?close=abrupt", true, Transport::ConnectionError, Transport::Ok},
      {"body below its Content-Length", "/short?length=5000&sent=10", false, Transport::Ok, Transport::ConnectionError},
      {"chunked stream without its last chunk", "/chunked-open?size=5000", true, Transport::Ok,
       Transport::ConnectionError},
      {"gzip stream cut inside a whole transfer", "/gzip-cut", true, Transport::Ok, Transport::ConnectionError},
  };
  for (const Case& c : cases) {
    auto request = Request::open(session, Method::Get, hostileUrl(c.path, c.secure));
    const SendResult sent = request->send();
    EXPECT_EQ(sent.transport, c.sent) << c.name << ": " << sent.detail;
    // The status is 200 although the body will turn out broken, so a caller has to check the last
    // read before using what it received.
    if (sent.ok()) {
      EXPECT_EQ(sent.status, 200) << c.name;
      ReadResult last;
      body(*request, &last);
      EXPECT_EQ(last.transport, c.read) << c.name << ": " << last.detail;
    } else {
      // Headers that were cut off give no status, so half an answer cannot pass for a success.
      EXPECT_EQ(sent.status, 0) << c.name;
    }
    expectNextServed(session, c.secure, c.name);
  }
}

TEST_F(HttpRoad, CapsBodiesAndInflatesThemAPieceAtATime) {
  SessionOptions capped = options();
  capped.acceptGzip = true;
  // 4u << 20 is 4 MiB, or 4194304 bytes. The cap applies to decoded bytes, since a compressed body
  // can be small on the wire and huge in memory.
  capped.maxBodyBytes = 4u << 20;
  const Session session(capped);
  const testbed::services::HeapWatch heap;
  // Covers the cap with an announced length, with chunks and with compression. The last row asks
  // for 6 MiB, above the session's 4 but below the request's own 8, and so has to pass.
  struct Case {
    const char* name;
    std::string path;
    std::optional<uint64_t> limit;  // the request's own, over the session's
    bool passes;
  } cases[] = {
      {"a huge text with its length", "/huge?mb=64", std::nullopt, false},
      {"a huge text in chunks", "/huge?mb=64&chunked=1", std::nullopt, false},
      {"a gzip bomb of a gigabyte", "/gzip-bomb?mb=1024", std::nullopt, false},
      {"the bomb under a file's larger cap", "/gzip-bomb?mb=1024", 32u << 20, false},
      {"a text under the cap", "/huge?mb=3", std::nullopt, true},
      {"a text over the session's cap, under its own", "/huge?mb=6", 8u << 20, true},
  };
  for (const Case& c : cases) {
    auto request = Request::open(session, Method::Get, hostileUrl(c.path, true));
    ASSERT_EQ(request->send().status, 200) << c.name;
    // The request's own limit replaces the session's and still takes effect after send, as long as
    // no body has been read.
    if (c.limit) request->setBodyLimit(*c.limit);
    const uint64_t limit = c.limit.value_or(capped.maxBodyBytes);
    ReadResult last;
    size_t total = 0, largest = 0;
    for (int i = 0; i < 100000; ++i) {
      // A fresh string for each piece keeps the test from collecting the body, so the heap
      // measured below is that of the HTTP layer.
      std::string part;
      last = request->read(part);
      if (!last.ok() || last.size == 0) break;
      total += last.size;
      largest = std::max(largest, last.size);
    }
    EXPECT_EQ(last.transport, c.passes ? Transport::Ok : Transport::Other) << c.name << ": " << last.detail;
    // The cap may be overrun by at most 256 KiB, the part already decoded when it is noticed: with
    // 4 MiB that makes 4456448 bytes.
    EXPECT_LE(total, limit + (256u << 10)) << c.name;
    // No single read may return more than 300 KiB, so a small compressed input cannot grow into
    // one huge piece.
    EXPECT_LE(largest, 300u << 10) << c.name;
    expectNextServed(session, true, c.name);
  }
  // The bound is 100 MiB for the whole table, far less than the gigabyte that one of its bodies
  // would unpack to.
  EXPECT_LT(heap.peakGrowth(), 100u << 20);
}

TEST_F(HttpRoad, EndsTrickledExchangesAtTheirBounds) {
  using Clock = std::chrono::steady_clock;
  SessionOptions deadline = options();
  // A deadline bounds the whole exchange, whereas the other session bounds the pace, at 1000 bytes
  // in each window of 200 ms. Both are needed because a steady trickle does not trip a plain
  // inactivity time-out.
  deadline.deadlineMs = 300;
  SessionOptions lowSpeed = options();
  lowSpeed.lowSpeedBytes = 1000;
  lowSpeed.lowSpeedWindowMs = 200;
  const Session byDeadline(deadline), byPace(lowSpeed);
  // The session is held by reference, so its address can tell below which of the two a case uses.
  struct Case {
    const char* name;
    const Session& session;
    std::string path;
    bool inHeaders;
  } cases[] = {
      {"a body trickled past the deadline", byDeadline, "/trickle?ms=20&bytes=100000", false},
      {"headers trickled past the deadline", byDeadline, "/trickle?ms=20&bytes=100000&where=headers", true},
      {"a body trickled too slowly", byPace, "/trickle?ms=20&bytes=100000", false},
      {"headers trickled too slowly", byPace, "/trickle?ms=20&bytes=100000&where=headers", true},
  };
  for (const Case& c : cases) {
    const auto start = Clock::now();
    auto request = Request::open(c.session, Method::Get, hostileUrl(c.path, true));
    const SendResult sent = request->send();
    ReadResult last;
    // Where the trickle sits decides who reports it: in the headers send itself times out, and in
    // the body send succeeds and a later read does.
    if (c.inHeaders) {
      EXPECT_EQ(sent.transport, Transport::Timeout) << c.name << ": " << sent.detail;
    } else {
      ASSERT_EQ(sent.status, 200) << c.name;
      body(*request, &last);
      EXPECT_EQ(last.transport, Transport::Timeout) << c.name << ": " << last.detail;
    }
    // Far below the inactivity time-out of five seconds that each byte resets.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3)) << c.name;
    // The deadline holds across a retry of the same request.
    if (&c.session == &byDeadline) {
      // Sending again does not start a new period: the 300 ms are used up, so the retry ends at
      // once with the same answer.
      EXPECT_EQ(request->send().transport, Transport::Timeout) << c.name;
    }
    // A new request on the same session gets a full deadline of its own, so the expired one does
    // not spoil it.
    expectNextServed(c.session, true, c.name);
  }
  // A request may have a longer deadline of its own.
  auto longer = Request::open(byDeadline, Method::Get, hostileUrl("/trickle?ms=10&bytes=40", true));
  // Replaces the session's 300 ms for this request alone, and has to be set before send.
  longer->setDeadline(20000);
  ASSERT_EQ(longer->send().status, 200);
  ReadResult last;
  EXPECT_EQ(body(*longer, &last), std::string(40, ' '));
  EXPECT_EQ(last.transport, Transport::Ok) << last.detail;
}

TEST_F(HttpRoad, ARetrySetsItsHeadersOnce) {
  Session session(options());
  const std::string path = "/probe/echo";
  const size_t before = recorded(path).size();
  auto request = Request::open(session, Method::Get, tlsUrl(path + "?retry=1"));
  {
    // The next two sends fail with CannotConnect before they reach the server, so they leave no
    // line in the record.
    ScopedSendFaults faults(2, Transport::CannotConnect);
    for (int attempt = 0; attempt < 2; ++attempt) {
      // The same request object gets this header four times in all, as a caller with a retry loop
      // would do it. Setting it has to replace the earlier value and not add a second line.
      request->setHeader("Authorization", "Bearer road-token");
      EXPECT_EQ(request->send().transport, Transport::CannotConnect);
    }
    // Both prepared failures were used, so the sends that follow are real.
    EXPECT_EQ(ScopedSendFaults::remaining(), 0);
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    request->setHeader("Authorization", "Bearer road-token");
    ASSERT_EQ(request->send().status, 200);
  }
  const auto lines = recorded(path);
  // Only the two real sends were recorded, and each has to carry the header exactly once.
  ASSERT_EQ(lines.size(), before + 2);
  for (size_t i = before; i < lines.size(); ++i) EXPECT_EQ(headerCount(lines[i], "Authorization"), 1);
}

TEST_F(HttpRoad, ReadsBodiesWholeOrReportsThemBroken) {
  Session session(options());
  // A size of 0 means that the length is not checked. The large body is 8u << 20, or 8388608
  // bytes, and the short one delivers its 400 bytes before the error.
  struct Case {
    const char* name;
    std::string path;
    size_t size;
    Transport end;
  } cases[] = {
      {"announced length", "/probe/echo", 0, Transport::Ok},
      {"chunked", "/probe/chunked?size=25000", 25000, Transport::Ok},
      {"shorter than its Content-Length", "/probe/short?length=1000&sent=400", 400, Transport::ConnectionError},
      {"large, pulled through pauses", "/probe/big?mb=8", 8u << 20, Transport::Ok},
  };
  for (const Case& c : cases) {
    auto request = Request::open(session, Method::Get, tlsUrl(c.path));
    ASSERT_EQ(request->send().status, 200) << c.name;
    ReadResult last;
    const std::string got = body(*request, &last);
    EXPECT_EQ(last.transport, c.end) << c.name << ": " << last.detail;
    if (c.size) {
      EXPECT_EQ(got.size(), c.size) << c.name;
    }
    if (c.end == Transport::ConnectionError) {
      // The announced length stays 1000 although only 400 bytes came, so a caller can compare the
      // two.
      EXPECT_EQ(request->contentLength(), 1000u);
    }
  }
}

TEST_F(HttpRoad, DecodesGzipBodiesAndRefusesOnesCutShort) {
  SessionOptions o = options();
  o.acceptGzip = true;
  Session session(o);
  auto whole = Request::open(session, Method::Get, tlsUrl("/content/lists/template"));
  ASSERT_EQ(whole->send().status, 200);
  EXPECT_TRUE(whole->decodesBody());
  ReadResult last;
  const std::string text = body(*whole, &last);
  EXPECT_EQ(last.transport, Transport::Ok) << last.detail;
  // A search from the back that starts at position 0 can match only there, so this checks the
  // beginning of the text: it is decoded JSON, not gzip bytes.
  EXPECT_EQ(text.rfind("{\"content_list\":[", 0), 0u) << text.substr(0, 40);
  EXPECT_LT(*whole->contentLength(), text.size());  // the length on the wire, not the decoded one
  // A gzip stream that stops halfway inside a body of the right length.
  auto cut = Request::open(session, Method::Get, tlsUrl("/content/lists/cut"));
  ASSERT_EQ(cut->send().status, 200);
  body(*cut, &last);
  // The wire length is right, so counting bytes would call this body whole. The unfinished gzip
  // stream has to count as a broken connection.
  EXPECT_EQ(last.transport, Transport::ConnectionError);
  // Without asking, the body comes as the server sends it.
  Session plainSession(options());
  auto raw = Request::open(plainSession, Method::Get, tlsUrl("/content/lists/template"));
  ASSERT_EQ(raw->send().status, 200);
  EXPECT_FALSE(raw->decodesBody());
  // Both ways lead to the same text, which checks the decoder against the server's uncompressed
  // answer.
  EXPECT_EQ(body(*raw), text);
}

TEST_F(HttpRoad, BoundsEveryWait) {
  SessionOptions quick = options();
  // A short wait of 150 ms keeps the test fast and still leaves room for the answer after 20 ms
  // further down.
  quick.receiveTimeoutMs = 150;
  Session session(quick);
  auto silent = Request::open(session, Method::Get, tlsUrl("/probe/slow"));
  EXPECT_EQ(silent->send().transport, Transport::Timeout);

  // Here the headers arrive and the body then stalls, so send succeeds and the time-out has to
  // come from the read.
  auto stalled = Request::open(session, Method::Get, tlsUrl("/probe/short?hold=1"));
  ASSERT_EQ(stalled->send().status, 200);
  ReadResult last;
  body(*stalled, &last);
  EXPECT_EQ(last.transport, Transport::Timeout);

  auto inTime = Request::open(session, Method::Get, tlsUrl("/probe/slow?ms=20"));
  EXPECT_EQ(inTime->send().status, 200);

  // The port was free a moment ago and nobody listens on it, so the connection is refused at once.
  const int closed = testbed::services::freeLoopbackPort();
  auto refused = Request::open(session, Method::Get, "http://127.0.0.1:" + std::to_string(closed) + "/");
  EXPECT_EQ(refused->send().transport, Transport::CannotConnect);

  auto canceled = Request::open(session, Method::Get, tlsUrl("/probe/slow?ms=5000"));
  // The check asks to stop from the first call on. The time-out of 150 ms applies to this request
  // too, so Canceled rather than Timeout shows that the check was heard first.
  canceled->setCancelCheck([] { return true; });
  EXPECT_EQ(canceled->send().transport, Transport::Canceled);
}

TEST_F(HttpRoad, StreamsAnUploadWithItsAnnouncedLength) {
  Session session(options());
  // The parts have 11, 100000 and 9 bytes, 100020 together; the middle one is large enough to need
  // more than one small buffer.
  const std::string parts[] = {"first part,", std::string(100000, 'm'), "last part"};
  std::string whole;
  for (const auto& p : parts) whole += p;
  for (Method method : {Method::Post, Method::Put}) {
    auto request = Request::open(session, method, tlsUrl("/probe/echo"));
    request->setHeader("Content-Type", "application/octet-stream");
    // The order is fixed: send announces the total, the writes have to add up to exactly that, and
    // receive then waits for the answer. A wrong total would leave the server waiting or cut the
    // body off.
    ASSERT_TRUE(request->send(whole.size()).ok());
    for (const auto& p : parts) ASSERT_TRUE(request->write(p.data(), p.size()).ok());
    ASSERT_EQ(request->receive().status, 200);
    const auto answer = nlohmann::json::parse(body(*request));
    EXPECT_EQ(answer["bodyLength"], whole.size());
    // The digest shows that the pieces arrived complete and in order, which the length alone would
    // not.
    EXPECT_EQ(answer["bodyMd5"], platform::crypto::md5Hex(whole));
  }
}

// bookworm's tinyproxy answers wrong Basic credentials with 401, not 407;
// the final 407 is tried against the stand-in's proxy gate as well.
TEST_F(HttpRoad, AuthenticatesToAProxyOrReportsItsRefusal) {
  ServiceProcess gate;
  // This gate is local to the test and stops with it. Its credentials differ from tinyproxy's, so
  // a mix-up of the two would show as a refusal.
  ASSERT_TRUE(gate.start(testbed::services::simservicesProgram(), {"--port", "0", "--proxy-auth", "gate-user:gate-secret"}));
  auto through = [](int port) {
    SessionOptions o = options();
    // Only the Named mode uses the given proxy address; the suite's common options have proxies
    // switched off.
    o.proxy = ProxyMode::Named;
    o.proxyUrl = "http://127.0.0.1:" + std::to_string(port);
    return Session(o);
  };
  const Session tiny = through(proxyPort);
  const Session standIn = through(std::stoi(gate.readyLine()));
  // The proxies themselves reach the stand-in, so no_proxy must not send the requests direct.
  ::setenv("no_proxy", "", 1);
  using Credentials = std::optional<std::pair<std::string, std::string>>;
  // An empty optional means that no credentials are set at all, which is a case of its own beside
  // wrong ones.
  const Credentials tinyRight = std::pair{"road-user", "road-secret"}, gateRight = std::pair{"gate-user", "gate-secret"};
  const Credentials wrong = std::pair{"road-user", "wrong"};
  // A proxy's refusal is an answer like any other: the transport is Ok and the status carries the
  // refusal. With an https tunnel the 401 comes from the proxy while the tunnel is being opened,
  // so the server behind it is not reached.
  struct Case {
    const char* name;
    const Session& session;
    std::string url;
    Credentials credentials;
    int status;
  } cases[] = {
      {"tinyproxy, http, right credentials", tiny, plainUrl("/probe/echo"), tinyRight, 200},
      {"tinyproxy, https tunnel, right credentials", tiny, tlsUrl("/probe/echo"), tinyRight, 200},
      {"tinyproxy, no credentials", tiny, plainUrl("/probe/echo"), std::nullopt, 407},
      {"tinyproxy, wrong credentials", tiny, plainUrl("/probe/echo"), wrong, 401},
      {"tinyproxy, https tunnel, wrong credentials", tiny, tlsUrl("/probe/echo"), wrong, 401},
      {"gate, right credentials", standIn, plainUrl("/probe/echo"), gateRight, 200},
      {"gate, wrong credentials: the final 407", standIn, plainUrl("/probe/echo"), wrong, 407},
      {"gate, no credentials", standIn, plainUrl("/probe/echo"), std::nullopt, 407},
  };
  for (const Case& c : cases) {
    auto request = Request::open(c.session, Method::Get, c.url);
    // Credentials are set on the request and not on the session, so cases that share a session
    // cannot inherit them from one another.
    if (c.credentials) request->setProxyCredentials(c.credentials->first, c.credentials->second);
    const SendResult sent = request->send();
    EXPECT_EQ(sent.transport, Transport::Ok) << c.name << ": " << sent.detail;
    EXPECT_EQ(sent.status, c.status) << c.name;
  }
  ::setenv("no_proxy", "127.0.0.1,localhost", 1);
  // A challenge that ends the transfer without a body is still the answer.
  Session direct(options());
  // This 407 comes from the server itself over a direct connection. Credentials are set but no
  // proxy can use them, and the status still has to reach the caller.
  auto bare = Request::open(direct, Method::Get, tlsUrl("/probe/status?status=407"));
  bare->setProxyCredentials("road-user", "road-secret");
  EXPECT_EQ(bare->send().status, 407);
}

}  // namespace
