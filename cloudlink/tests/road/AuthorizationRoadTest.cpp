// The registration and token flows against the stand-in account service
// over HTTPS, started once for the suite with the deployment values the
// tests write: first run, reuse, registering again, the three Digest
// algorithms, retries after 502 and 504, refusals and hostile answers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cloudlink/authorization/ZephHttp.h"
#include "cloudlink/authorization/ZephProcess.h"
#include "cloudlink/authorization/ZephSystem.h"
#include "cloudlink/tests/FileProbe.h"
#include "cloudlink/tests/road/RoadServices.h"
#include "platform/crypto/Base64.h"
#include "platform/crypto/Digest.h"
#include "platform/crypto/SealedText.h"
#include "platform/http/Http.h"
#include "testbed/services/HeapWatch.h"
#include "testbed/services/ServiceProcess.h"
#include "testbed/services/TestAuthority.h"

namespace fs = std::filesystem;
using namespace libkelp;
using nlohmann::json;

namespace {

// The spaces and the ampersand make escaping visible: the recorded query must read
// orvane%20test%20%26%20realm.
constexpr char kRealm[] = "orvane test & realm";
constexpr char kUser[] = "road-device-registrar";
// UTF-8 bytes beyond ASCII, a comma and a space, so the Digest hash is tested on more than plain
// letters.
constexpr char kPassword[] = "p\xc3\xa4ssword, \xe2\x98\x83";
constexpr char kScope[] = "wjp.sse.nimbo";

using fileprobe::modeOf;
using fileprobe::readAll;

// Standard output (where the library logs) while it lives; given back even when an assertion ends the test.
class CapturedLog {
 public:
  CapturedLog() { testing::internal::CaptureStdout(); }
  // googletest allows one capture of standard output at a time, so one left open by a failed
  // assertion would abort the next test that captures. Whatever was not taken is printed, to keep
  // the log of the failure.
  ~CapturedLog() {
    if (!taken_) std::fputs(Take().c_str(), stdout);
  }
  // Ends the capture as well as returning its text, so it may be called once per object; the flag
  // keeps the destructor from ending it again.
  std::string Take() {
    taken_ = true;
    return testing::internal::GetCapturedStdout();
  }

 private:
  bool taken_ = false;
};

// The service, its certificate and the directory tree are shared by the whole suite through the
// static members. Each test gets its own work directory, settings and starting point in the
// request record.
class AuthorizationRoad : public ::testing::Test {
 protected:
  static inline fs::path root_;
  static inline std::string server_;
  static inline std::string record_;
  static inline testbed::services::ServiceProcess* service_ = nullptr;
  static inline std::optional<testbed::services::TestAuthority> authority_;

  static void SetUpTestSuite() {
    // A writable array, because mkdtemp replaces the six X characters in place.
    char name[] = "/tmp/kelp-road-XXXXXX";
    root_ = ::mkdtemp(name);
    fs::create_directories(root_ / "data" / "Orvane");
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("HOME", root_.c_str(), 1);
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    // The certificate authority exists only for this run; platform.json, written below, names its
    // file so that HTTPS to the local services can be verified.
    authority_ = testbed::services::TestAuthority::make(root_, "account");
    ASSERT_TRUE(authority_);
    std::ofstream(root_ / "data" / "Orvane" / "platform.json") << json{{"caFile", authority_->caFile}}.dump();
    // The service takes the deployment file as a start argument, but its port is known only once
    // it runs. A placeholder address is therefore sealed first, and the real one replaces it after
    // the ready line has been read.
    writeDeployment("https://127.0.0.1:1");
    record_ = (root_ / "record.jsonl").string();
    service_ = new testbed::services::ServiceProcess;
    // Port 0 lets the system pick a free port; the service reports it in its ready line.
    ASSERT_TRUE(service_->start(testbed::services::simservicesProgram(),
                                {"--port", "0", "--tls", authority_->certFile, authority_->keyFile, "--record", record_,
                                 "--account", DeploymentSettingsPath(), InstallationKeyPath()}));
    server_ = "https://127.0.0.1:" + service_->readyLine();
    writeDeployment(server_);
  }
  static void TearDownTestSuite() {
    // The service goes before the directory that holds its key and its record. Deleting a null
    // pointer is harmless when the setup stopped early.
    delete service_;
    service_ = nullptr;
    fs::remove_all(root_);
  }

  // The deployment's settings, sealed with the installation's key.
  static void writeDeployment(const std::string& server) {
    ASSERT_TRUE(roadservices::sealDeployment(server, kRealm, kUser, kPassword));
  }

  void SetUp() override {
    // Counts on through the suite, giving work1, work2 and so on, so no test finds the serial
    // number or credential of another.
    static int n = 0;
    work_ = (root_ / ("work" + std::to_string(++n))).string();
    // The settings live in a process-wide instance, so it is dropped before fresh settings are
    // built and installed.
    ZephWinZephSystem::ReleaseInstance();
    ZephSettings settings;
    ASSERT_EQ(settings.refusal, "");
    // An unusual value that the retry test can recognise in the pauses it records.
    settings.retryInterval = 7;
    ZephWinZephSystem::GetInstance()->SetSettings(settings);
    // The service outlives each test and keeps its mode, so the algorithm is set anew here.
    mode({{"algorithm", "SHA-256"}});
    recordStart_ = records().size();
  }
  // Settings may carry a cancel function that refers to a test's locals, so they are not kept for
  // the next test.
  void TearDown() override { ZephWinZephSystem::ReleaseInstance(); }

  static std::string call(platform::http::Method method, const std::string& path, const std::string& body = {}) {
    return roadservices::call(server_, method, path, body);
  }
  static void mode(const json& m) { call(platform::http::Method::Post, "/account/mode", m.dump()); }
  // With exceptions turned off, an answer that is not JSON gives a discarded value instead of
  // throwing.
  static json clients() { return json::parse(call(platform::http::Method::Get, "/account/clients"), nullptr, false); }
  // Reads the whole file again at each call, so the result is current. Only paths under /auth/ are
  // kept, which leaves the tests' own calls to /account/mode and /account/clients out of every
  // count.
  static std::vector<json> records() {
    std::vector<json> lines;
    std::ifstream in(record_);
    for (std::string line; std::getline(in, line);) {
      json j = json::parse(line);
      if (j["path"].get<std::string>().rfind("/auth/", 0) == 0) lines.push_back(std::move(j));
    }
    return lines;
  }
  // The account requests of this test.
  std::vector<json> ours() const {
    // The start is clamped to the size, so a record shorter than expected gives an empty list and
    // not an iterator past the end.
    auto all = records();
    return {all.begin() + static_cast<long>(std::min(recordStart_, all.size())), all.end()};
  }
  // Returns all the values under the name, so a header sent twice shows up as two entries. The
  // name is compared with its exact case.
  static std::vector<std::string> headers(const json& line, const std::string& name) {
    std::vector<std::string> values;
    for (const auto& h : line["headers"])
      if (h[0] == name) values.push_back(h[1]);
    return values;
  }

  // Registers into the current work_, so a second call in the same test meets the files of the
  // first. The single empty default scope is deliberate input: it must appear in the body as [""].
  ZephResult registerNow(const ZephProxyCredential& proxy = {}) {
    ZephRegistrationParam param;
    param.clientName = "test";
    param.clientDescription = "test";
    param.scopes = {kScope};
    param.defaultScopes = {""};
    param.applicationId = "road-app";
    ZephResult result;
    registerDevice(result, param, work_, proxy);
    return result;
  }
  // With an empty realm the request carries the deployment's realm, as the recorded queries of the
  // first test show.
  ZephTokenResult tokenNow(const std::string& realm = {}) {
    ZephTokenResult result;
    getAccessToken(result, {kScope}, work_, realm, {});
    return result;
  }
  // Changes the count alone and keeps the interval from SetUp. The count covers all attempts, so 1
  // means that nothing is retried.
  void setRetries(int count) {
    ZephSettings s = ZephWinZephSystem::GetInstance()->GetSettings();
    s.retryCount = count;
    ZephWinZephSystem::GetInstance()->SetSettings(s);
  }

  std::string work_;
  size_t recordStart_ = 0;
};

TEST_F(AuthorizationRoad, FirstRunRegistersLaterRunsReuseAndALostFileRegistersAgain) {
  CapturedLog captured;
  // Without a serial number the call fails before anything is sent; the total of four requests
  // checked below leaves no room for one from here.
  EXPECT_EQ(tokenNow().code, codes::kSerialCheck);
  EXPECT_FALSE(fs::exists(work_ + "//zephinfo_2.properties"));
  EXPECT_EQ(modeOf(work_ + "/credentials"), 0700u);

  const ZephResult registered = registerNow();
  ASSERT_EQ(registered.code, 0) << registered.message << " " << registered.detail;
  const std::string info = readAll(work_ + "/zephinfo_2.properties");
  // The file is one line: 14 characters of "serial_number=", 32 of the value and 2 for the line
  // end, 48 in all. That is why the value is cut out at offset 14.
  ASSERT_EQ(info.size(), std::string("serial_number=\r\n").size() + 32) << info;
  const std::string serial = info.substr(14, 32);
  EXPECT_EQ(serial.find_first_not_of("0123456789abcdef"), std::string::npos);
  const fs::path credentialFile = work_ + "/credentials/deviceCredential_2.properties";
  const std::string stored = readAll(credentialFile);
  EXPECT_EQ(stored.rfind("client_id=", 0), 0u);
  EXPECT_NE(stored.find("\r\nclient_secret="), std::string::npos);
  EXPECT_EQ(modeOf(credentialFile), 0600u);
  EXPECT_EQ(modeOf(work_ + "/zephinfo_2.properties"), 0600u);

  const ZephTokenResult token = tokenNow();
  ASSERT_EQ(token.code, 0) << token.message;
  EXPECT_FALSE(token.accessToken.empty());
  EXPECT_EQ(token.tokenType, "Bearer");
  EXPECT_EQ(token.expiresIn, 3600);
  EXPECT_EQ(token.scope, kScope);
  // A second token from the same stored credential; the registration count on the next line must
  // still be 1.
  EXPECT_EQ(tokenNow().code, 0);
  EXPECT_EQ(clients()["registrations"][serial], 1) << "a stored credential registers nothing";

  // The wire: one challenge round, then the tokens, each header once.
  const auto lines = ours();
  // Two for the registration, the bare request and the one that answers the challenge, and one for
  // each of the two successful token calls.
  ASSERT_EQ(lines.size(), 4u);
  // The record holds only an MD5 of the body, so this text must match byte for byte, including the
  // alphabetical order of the keys and the absence of spaces. The device identifier is the stored
  // serial number.
  const std::string body = R"({"application_id":"road-app","client_description":"test","client_name":"test",)"
                           R"("default_scopes":[""],"device_id":")" + serial + R"(","scopes":["wjp.sse.nimbo"]})";
  for (int i : {0, 1}) {
    EXPECT_EQ(lines[i]["method"], "POST");
    EXPECT_EQ(lines[i]["path"], "/auth/oauth2/clients");
    EXPECT_EQ(lines[i]["query"], "realm=orvane%20test%20%26%20realm");
    EXPECT_EQ(headers(lines[i], "Content-Type"), std::vector<std::string>{"application/json;charset=UTF-8"});
    EXPECT_EQ(lines[i]["bodyMd5"], platform::crypto::md5Hex(body));
  }
  // The first request goes out without credentials, since the nonce needed for a Digest answer
  // comes only with the service's 401.
  EXPECT_TRUE(headers(lines[0], "Authorization").empty());
  ASSERT_EQ(headers(lines[1], "Authorization").size(), 1u);
  EXPECT_EQ(headers(lines[1], "Authorization")[0].rfind("Digest username=\"road-device-registrar\", realm=\"", 0), 0u);
  std::string basic;
  for (int i : {2, 3}) {
    EXPECT_EQ(lines[i]["path"], "/auth/oauth2/access_token");
    EXPECT_EQ(lines[i]["query"], "realm=orvane%20test%20%26%20realm");
    EXPECT_EQ(headers(lines[i], "Content-Type"),
              std::vector<std::string>{"application/x-www-form-urlencoded;charset=UTF-8"});
    ASSERT_EQ(headers(lines[i], "Authorization").size(), 1u);
    basic = headers(lines[i], "Authorization")[0];
    EXPECT_EQ(lines[i]["bodyMd5"], platform::crypto::md5Hex("grant_type=client_credentials&scope=wjp.sse.nimbo"));
  }

  // Neither the secret, nor the token, nor the Digest password is in a file of ours or in the log.
  ASSERT_EQ(basic.rfind("Basic ", 0), 0u);
  // The Basic header is the only place where the test can learn the secret on the wire: it decodes
  // to the identifier, a colon and the secret.
  const auto pair = platform::crypto::base64Decode(basic.substr(6));
  ASSERT_TRUE(pair);
  const std::string idAndSecret(pair->begin(), pair->end());
  const std::string secret = idAndSecret.substr(idAndSecret.find(':') + 1);
  // A very short secret could turn up in unrelated text by chance and make the search below
  // meaningless.
  ASSERT_GE(secret.size(), 16u);
  const std::string log = captured.Take();
  for (const std::string& hidden : {secret, token.accessToken, std::string(kPassword)}) {
    EXPECT_EQ(log.find(hidden), std::string::npos);
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      // The record is the service's own file of what it received, not something the library wrote,
      // so it is left out of the search.
      if (!entry.is_regular_file() || entry.path() == record_) continue;
      EXPECT_EQ(readAll(entry.path()).find(hidden), std::string::npos) << entry.path();
    }
  }

  // Without its credential file the installation registers again, under the same identifier.
  fs::remove(credentialFile);
  // The serial number is still there, so the failure is now the missing credential file and not
  // the serial check seen at the start.
  EXPECT_EQ(tokenNow().code, codes::kOpenFile);
  ASSERT_EQ(registerNow().code, 0);
  EXPECT_EQ(readAll(work_ + "/zephinfo_2.properties"), info);
  EXPECT_EQ(tokenNow().code, 0);
  // Counted under the same serial number, which shows that the second registration did not create
  // a new device.
  EXPECT_EQ(clients()["registrations"][serial], 2);
}

TEST_F(AuthorizationRoad, AnswersEachDigestAlgorithm) {
  for (const char* algorithm : {"MD5", "SHA-512", "MD5-sess", "SHA-256-sess", "SHA-512-sess", "SHA-256"}) {
    mode({{"algorithm", algorithm}});
    // A longer directory name for each round (x, then xx), so each algorithm starts without a
    // stored serial number or credential.
    work_ += "x";
    const size_t before = records().size();
    const ZephResult result = registerNow();
    EXPECT_EQ(result.code, 0) << algorithm << ": " << result.message;
    const auto lines = records();
    // The challenge and its answer, nothing more: an algorithm the service rejected would not
    // finish in two requests.
    ASSERT_EQ(lines.size(), before + 2) << algorithm;
    // The comma after the name matters: without it "algorithm=MD5" would also be found in a header
    // that says MD5-sess.
    EXPECT_NE(headers(lines.back(), "Authorization")[0].find(std::string("algorithm=") + algorithm + ","),
              std::string::npos);
    EXPECT_EQ(tokenNow().code, 0) << algorithm;
  }
}

TEST_F(AuthorizationRoad, RetriesAfter502And504WithThePauseBetween) {
  std::vector<int32_t> pauses;
  // Stands in for the real wait while it is in scope: the lengths are noted and no time passes.
  const ScopedRetryPause seam([&](int32_t ms, const std::function<bool()>&) { pauses.push_back(ms); });
  const json gateway = {{"status", 502}, {"body", R"({"error":"bad_gateway","error_description":"upstream"})"}};
  const json timeout = {{"status", 504}, {"body", R"({"error":"gateway_timeout"})"}};
  // The listed answers are given to the next requests in turn, after which the service answers
  // normally.
  mode({{"next", {gateway, timeout}}});
  EXPECT_EQ(registerNow().code, 0);
  EXPECT_EQ(pauses, (std::vector<int32_t>{7, 7}));
  // The 502, the 504, the 401 challenge and the accepted answer. The pauses fall after the first
  // two only; the challenge is answered at once.
  EXPECT_EQ(ours().size(), 4u);

  // One attempt only: the 502 is the answer.
  setRetries(1);
  mode({{"next", {gateway}}});
  const ZephTokenResult token = tokenNow();
  EXPECT_EQ(token.code, codes::kAnswerError);
  EXPECT_EQ(token.message, "bad_gateway");
  EXPECT_EQ(token.detail, "upstream");
  // Still the two from the registration: the last attempt is not followed by a pause.
  EXPECT_EQ(pauses.size(), 2u);
}

// A cancel ends the exchange while the service still holds its answer, and
// one that comes during the pause ends the request before another attempt.
TEST_F(AuthorizationRoad, ACancelEndsTheExchangeAndTheAttemptsLeft) {
  const auto holding = [] { return clients()["holding"].get<int>(); };
  const int heldBefore = holding();
  std::vector<int32_t> pauses;
  bool cancelInPause = false;
  // The flag is set before the cancel function is asked, because that function reads it; in the
  // other order the pause would be told to go on.
  const ScopedRetryPause seam([&](int32_t ms, const std::function<bool()>& cancel) {
    pauses.push_back(ms);
    cancelInPause = true;
    EXPECT_TRUE(cancel && cancel()) << "the pause ends once the caller gives up";
  });
  struct Case {
    const char* name;
    json next;
    // Also selects how the case cancels: with 0 the recorded request triggers it, with 1 the pause
    // does.
    size_t pauses;
  };
  // The second 502 is there for an attempt that must not happen; the count of requests shows that
  // it was never fetched.
  const Case cases[] = {
      {"while the answer is held", json::array({{{"holdMs", 10000}}}), 0},
      {"during the pause after a 502", json::array({{{"status", 502}}, {{"status", 502}}}), 1},
  };
  for (const Case& c : cases) {
    mode({{"next", c.next}});
    pauses.clear();
    cancelInPause = false;
    const size_t before = records().size();
    ZephSettings settings = ZephWinZephSystem::GetInstance()->GetSettings();
    // Gives up once the service has the request (it records before it answers), or in the pause.
    settings.cancel = [&] { return cancelInPause || (c.pauses == 0 && records().size() > before); };
    ZephWinZephSystem::GetInstance()->SetSettings(settings);
    CapturedLog captured;
    const ZephResult result = registerNow();
    EXPECT_EQ(result.code, codes::kCanceled) << c.name << ": " << result.message;
    EXPECT_EQ(result.message, "request canceled") << c.name;
    EXPECT_EQ(records().size() - before, 1u) << c.name << ": no further attempt";
    EXPECT_EQ(pauses.size(), c.pauses) << c.name;
    if (c.pauses == 0) {
      // The answer is held for ten seconds, so a count still one higher on return shows that the
      // client left without waiting for it.
      EXPECT_EQ(holding(), heldBefore + 1) << "the request ended before the service answered";
    }
    EXPECT_NE(captured.Take().find("request canceled"), std::string::npos);
  }
}

TEST_F(AuthorizationRoad, RefusalsAndHostileAnswers) {
  // One attempt, so the request counts in the table come from the authentication rounds alone and
  // not from retries.
  setRetries(1);
  // Builds a 401 with the given challenge. Its body gives the message "unauthorized" that a case
  // expects when the client declines to go on.
  const auto challenge = [](const std::string& value) {
    return json{{"status", 401}, {"headers", {{"WWW-Authenticate", value}}}, {"body", R"({"error":"unauthorized"})"}};
  };
  struct Case {
    const char* name;
    json next;
    ZephProxyCredential proxy;
    int32_t code;
    int32_t status;
    const char* message;
    size_t requests;
  };
  // In the alternating case each demand is met once: 401, answered; 407, answered with the proxy
  // credentials; a second 401, answered; a second 407, which ends it. Six answers are queued, but
  // four requests are made.
  const Case cases[] = {
      {"a quote in the nonce is not answered",
       json::array({challenge(R"(Digest realm="r", nonce="a\"b", qop="auth")")}), {}, codes::kAnswerError, 0,
       "unauthorized", 1},
      {"a challenge without qop is not answered", json::array({challenge(R"(Digest realm="r", nonce="n")")}), {},
       codes::kAnswerError, 0, "unauthorized", 1},
      {"an unknown algorithm is not answered",
       json::array({challenge(R"(Digest realm="r", nonce="n", qop="auth", algorithm=SHA3-256)")}), {},
       codes::kAnswerError, 0, "unauthorized", 1},
      {"alternating 401 and 407 ends",
       json::array({challenge(R"(Digest realm="r", nonce="n", qop="auth")"), {{"status", 407}},
                    challenge(R"(Digest realm="r", nonce="m", qop="auth")"), {{"status", 407}},
                    challenge(R"(Digest realm="r", nonce="o", qop="auth")"), {{"status", 407}}}),
       {"", 0, "proxy-user", "proxy-pass"}, codes::kStepFailed, 407, "Proxy Authentication Error", 4},
      {"a refused answer of our own ends after one round",
       json::array({challenge(R"(Digest realm="r", nonce="n", qop="auth")"),
                    challenge(R"(Digest realm="r", nonce="n2", qop="auth")")}),
       {}, codes::kAnswerError, 0, "unauthorized", 2},
      {"a service error in the code form", json::array({{{"status", 500}, {"body", R"({"code":2401,"message":"M"})"}}}),
       {}, codes::kAnswerError, 0, "2401", 1},
      {"a 200 that is no credential",
       json::array({{{"status", 200}, {"body", R"({"client_id":7})"}}}), {}, codes::kParseJson, 0, "", 1},
  };
  for (const Case& c : cases) {
    // Cases can leave answers unused, two in the alternating one, so the counts hold only because
    // a new mode replaces what was queued.
    mode({{"next", c.next}});
    const size_t before = records().size();
    const ZephResult r = registerNow(c.proxy);
    EXPECT_EQ(r.code, c.code) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.message, c.message) << c.name;
    EXPECT_EQ(records().size() - before, c.requests) << c.name;
  }
  mode({});
  // Stores a valid credential first; without it the token calls below would fail on the local
  // files and never reach the service.
  ASSERT_EQ(registerNow().code, 0);
  // The token request answers no challenge: it has no Digest credentials.
  mode({{"next", {{{"status", 401}, {"body", R"({"error":"invalid_client","error_description":"who"})"}}}}});
  size_t before = records().size();
  ZephTokenResult token = tokenNow();
  EXPECT_EQ(token.code, codes::kAnswerError);
  EXPECT_EQ(token.message, "invalid_client");
  EXPECT_EQ(token.detail, "who");
  EXPECT_EQ(records().size() - before, 1u);
  // A proxy's demand reaches the caller as 407.
  mode({{"next", {{{"status", 407}, {"headers", {{"Proxy-Authenticate", "Basic realm=\"p\""}}}}}}});
  token = tokenNow();
  EXPECT_EQ(token.code, codes::kStepFailed);
  EXPECT_EQ(token.status, 407);
  EXPECT_EQ(token.message, "Proxy Authentication Error");
  // Another realm is the service's refusal, escaped on the way.
  token = tokenNow("other&realm=x");
  EXPECT_EQ(token.code, codes::kAnswerError);
  EXPECT_EQ(token.message, "invalid_realm");
  // The ampersand and the equals sign are escaped, so the value stays one parameter and cannot add
  // a second realm to the query.
  EXPECT_EQ(records().back()["query"], "realm=other%26realm%3Dx");
  // A refused realm leaves the stored credential usable.
  EXPECT_EQ(tokenNow().code, 0);
}

// An account service that cuts, inflates or trickles its answers: the
// library's client ends each exchange in an error within its bounds, with
// little memory, and the next exchange is served.
TEST_F(AuthorizationRoad, HostileAnswersEndWithinTheirBounds) {
  using Clock = std::chrono::steady_clock;
  // A second process beside the suite's service, using the same certificate, so the failures come
  // from the answers and not from the TLS check.
  testbed::services::ServiceProcess hostile;
  ASSERT_TRUE(hostile.start(testbed::services::hostilehttpProgram(),
                            {"--port", "0", "--tls", authority_->certFile, authority_->keyFile}));
  const std::string rough = "https://127.0.0.1:" + hostile.readyLine();
  const fs::path settings = root_ / "data" / "Orvane" / "platform.json";
  // Tight limits keep the test short: half a second for an exchange and 1 << 20 bytes, or 1 MiB,
  // of text, which the 64 MB answer far exceeds. The stream is a temporary, so the file is closed
  // and complete at the end of the statement.
  std::ofstream(settings) << json{{"caFile", authority_->caFile},
                                  {"http",
                                   {{"authorization",
                                     {{"deadlineMs", 500}, {"lowSpeedBytes", 4000}, {"lowSpeedWindowMs", 300},
                                      {"maxTextBytes", 1 << 20}}}}}}
                                 .dump();
  const testbed::services::HeapWatch heap;
  // One exchange: the step that failed, or "" when the answer was read.
  auto exchange = [](const std::string& url) -> std::string {
    ZephHttp http(ZephSettings{}, {});
    http.OpenSession("road-agent");
    if (const ZephResult r = http.OpenConnect(url); r.code != codes::kOk) return "connect: " + r.message;
    if (const ZephResult r = http.OpenRequest({{"Content-Type", "application/json"}}); r.code != codes::kOk)
      return "open: " + r.message;
    if (const ZephResult r = http.SendRequest("{}"); r.code != codes::kOk) return "send: " + r.message;
    std::string answer;
    if (const ZephResult r = http.ReadResponse(answer); r.code != codes::kOk) return "read: " + r.message;
    return "";
  };
  // The expected prefix separates two kinds of failure: trouble in the headers already shows in
  // the send step, trouble in the body only when it is read.
  struct Case {
    const char* name;
    std::string path;
    std::string failure;
  } cases[] = {
      {"headers cut", "/cut-headers", "send: WinHttpSendRequest error"},
      {"an answer trickled", "/trickle/ms=20", "read: WinHttpReadData Error"},
      {"headers trickled", "/trickle/ms=20/where=headers", "send: WinHttpSendRequest Timeout error"},
      {"a huge answer", "/huge/mb=64", "read: WinHttpReadData Error"},
      {"a body below its length", "/short", "read: WinHttpReadData Error"},
  };
  for (const Case& c : cases) {
    const auto start = Clock::now();
    EXPECT_EQ(exchange(rough + c.path), c.failure) << c.name;
    // Well above the 500 ms deadline, to allow for a slow machine while still catching an exchange
    // that hangs.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << c.name;
  }
  // The bound is 100 MiB for the peak over all the exchanges together, not for each one.
  EXPECT_LT(heap.peakGrowth(), 100u << 20);
  // Runs under the same tight limits, so the failures above were not caused by limits that no
  // answer could meet.
  EXPECT_EQ(exchange(rough + "/ok"), "");
  // The file is shared by the suite, so the limits are taken out again before the ordinary service
  // is used.
  std::ofstream(settings) << json{{"caFile", authority_->caFile}}.dump();
  EXPECT_EQ(registerNow().code, 0);
}

}  // namespace
