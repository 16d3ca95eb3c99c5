// Requests through cloudlink's exports, over the job base, to the stand-in
// services over HTTPS, through tinyproxy and through the stand-in's proxy
// gate; every server is started once for the suite.
#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloudlink/base/CloudLink.h"
#include "cloudlink/frame/JobBase.h"
#include "cloudlink/frame/NimboAccessor.h"
#include "testbed/services/ServiceProcess.h"
#include "testbed/services/TestAuthority.h"

namespace fs = std::filesystem;
using namespace cloudlink;
using testbed::services::ServiceProcess;

namespace {

// Exercises the library through its C exports with two test jobs put in place of its own for
// INITIALIZE and GET_SERVICE_LIST. Most tests call initialize(), point the shared `probe` at a
// route, call an export with callbacks of their own tag and then wait on `answers`. What happened
// is judged from three places: the callbacks' texts, the request lines the HTTPS service records,
// and cloudlink.log. Servers, jobs and job replacements live in static members for the whole
// suite, so the record file grows from test to test and checks compare with an earlier count or
// look at the last line.
constexpr char kToken[] = "road-token-8d1f";
constexpr char kProxyPassword[] = "road-secret-51c";

// What the callbacks of each tag have answered.
struct Answers {
  // Held by the callbacks and by waitFor around both maps, because answers arrive while the test
  // thread is waiting.
  std::mutex mutex;
  std::condition_variable changed;
  // A list per tag rather than one text, so that a request answered twice shows up as a second
  // entry instead of overwriting the first.
  std::map<int, std::vector<std::string>> finals;  // "success ..." or "error CODE MESSAGE"
  std::map<int, int> progress;

  void add(int tag, std::string what) {
    std::lock_guard<std::mutex> lock(mutex);
    finals[tag].push_back(std::move(what));
    changed.notify_all();
  }
  // The answers of `tag` once it has `count`, and the library idle again:
  // a request counts as running until its last callback has returned.
  std::vector<std::string> waitFor(int tag, size_t count = 1, bool idle = true) {
    // The wait ends after 30 seconds even without an answer. The caller then gets a shorter list
    // and fails its own check instead of hanging the suite.
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(30), [&] { return finals[tag].size() >= count; });
    // Polls for up to 30000 sleeps of 1 ms. The lock is given up during each sleep, since a
    // callback still on its way needs it in add() before the library can become idle.
    for (int i = 0; idle && i < 30000 && NimboAccessor::GetInstance().IsExecuting(); ++i) {
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      lock.lock();
    }
    // Copied under the lock and after the idle wait, so a surplus answer that came in meanwhile is
    // part of the result.
    return finals[tag];
  }
} answers;

// The callbacks have no argument for user data, so the tag is compiled into the function: each Tag
// gives a function with its own address.
template <int Tag>
void onSuccessNothing() { answers.add(Tag, "success"); }
template <int Tag>
void onSuccessText(const char* text) { answers.add(Tag, std::string("success ") + text); }
template <int Tag>
void onProgress(int32_t) {
  std::lock_guard<std::mutex> lock(answers.mutex);
  ++answers.progress[Tag];
}
template <int Tag>
void onError(int32_t code, const char* message) { answers.add(Tag, "error " + std::to_string(code) + " " + message); }

template <int Tag>
CLOUDLINK_Callbacks textCallbacks() {
  // onSuccess is a void* because its signature depends on the request. The job casts it back, so
  // these callbacks belong to ProbeJob, which passes a text, and plainCallbacks to SessionJob,
  // which passes nothing.
  return {reinterpret_cast<void*>(&onSuccessText<Tag>), &onProgress<Tag>, &onError<Tag>};
}
template <int Tag>
CLOUDLINK_Callbacks plainCallbacks() {
  return {reinterpret_cast<void*>(&onSuccessNothing<Tag>), &onProgress<Tag>, &onError<Tag>};
}

// The initialisation these tests need of the library: the shared session and a token.
class SessionJob : public CJobBase {
 public:
  // Run gets no slot, so the user agent is kept here for OpenSession; the base class still has to
  // see the slot first.
  void SetProperties(const RequestSlot& slot) override {
    CJobBase::SetProperties(slot);
    userAgent_ = slot.userAgent;
  }
  int32_t Run() override {
    if (OpenSession(userAgent_) != OPEN_OK) {
      SetError(codes::kStepFailed, "Open Session Failed");
      return RESULT_ERROR;
    }
    // Puts the token in directly, with no token request. ProbeJob's bearer header is built from
    // it, and the log test searches for this same text.
    NimboAccessor::GetInstance().SetAccessToken(kToken);
    // No body is transferred here. A length of 1, matched by the 1 that Continue sets, makes the
    // single Continue step count as the complete transfer.
    contentLength_ = 1;
    return RESULT_CONTINUE;
  }
  int32_t Continue() override {
    transferred_ = 1;
    return RESULT_OK;
  }
  void Success() override { reinterpret_cast<void (*)()>(callbacks_.onSuccess)(); }
  void Progress() override { ProgressSend(callbacks_.onProgress); }
  void Error() override { ErrorSend(callbacks_.onError); }

 private:
  std::string userAgent_;
};

// A GET of service URL + path with the bearer header, answered as a text.
class ProbeJob : public CJobBase {
 public:
  std::string path;
  bool bearer = true;
  // Makes Run send a second time on the same open request after SEND_SERVER_ERROR, to show whether
  // headers pile up on it.
  bool retryServiceError = false;

  // Opens the connection and the request, sends, and turns each outcome into an error code with a
  // message plus the return value that steers the job. The body is not read here: RESULT_CONTINUE
  // leaves that to Continue.
  int32_t Run() override {
    OpenResult open = OpenConnect(serverConfig_->serviceUrl + path);
    if (open == OPEN_OK) open = OpenDownloadRequest();
    // Looked at before the general failure, so that a cancel during either open step is reported
    // as a cancel and not as a failed step.
    if (open == OPEN_CANCELED) {
      SetError(codes::kCanceled, "Open Request Canceled");
      return CANCEL;
    }
    if (open != OPEN_OK) {
      SetError(codes::kStepFailed, "Open Request Failed");
      return RESULT_ERROR;
    }
    const std::string header = bearer ? CreateAuthorizationHeader() : "";
    SendOutcome sent = SendGetRequestWithProxy(header);
    if (sent == SEND_SERVER_ERROR && retryServiceError) sent = SendGetRequestWithProxy(header);
    switch (sent) {
      case SEND_OK: GetContentLength(); return RESULT_CONTINUE;
      case SEND_CANCELED: SetError(codes::kCanceled, "Send Request Canceled"); return CANCEL;
      case SEND_TIMEOUT: SetError(codes::kTimeout, "Send Request Timeout"); return RESULT_ERROR;
      case SEND_FAILED: SetError(codes::kStepFailed, "Send Request Failed"); return RESULT_ERROR;
      // The remaining outcomes all carry an HTTP answer, so its status becomes the error code: a
      // 500 with body code 1500 ends as "error 500 Http Status Error".
      default: SetError(GetStatusCode(), "Http Status Error"); return RESULT_ERROR;
    }
  }
  int32_t Continue() override { return ContinueStringDownload(); }
  // The text is valid only during this call; onSuccessText copies it into a string before
  // returning.
  void Success() override { reinterpret_cast<void (*)(const char*)>(callbacks_.onSuccess)(ResponseText().c_str()); }
  void Progress() override { ProgressSend(callbacks_.onProgress); }
  void Error() override { ErrorSend(callbacks_.onError); }
};

class CloudRoad : public ::testing::Test {
 protected:
  static inline fs::path folder;
  // Ends in "/", while the probe's paths begin with one: ProbeJob relies on the library dropping
  // it, and ClassifiesEachAnswer, which uses the address directly, appends "probe/..." without a
  // slash.
  static inline std::string record, serviceUrl;
  static inline ServiceProcess *tls = nullptr, *tiny = nullptr, *gate = nullptr;
  static inline int tinyPort = 0, gatePort = 0, plainPort = 0;
  static inline ServiceProcess* plain = nullptr;
  static inline SessionJob* sessionJob = nullptr;
  static inline ProbeJob* probe = nullptr;
  static inline NimboAccessor::ScopedJob *initSeam = nullptr, *probeSeam = nullptr;

  static void SetUpTestSuite() {
    // The process id keeps two runs at the same time out of each other's folder.
    folder = fs::temp_directory_path() / ("cloud-road-" + std::to_string(::getpid()));
    // Both folders must exist before files are written into them, as an ofstream creates no
    // directories.
    fs::create_directories(folder / "data" / "Orvane");
    fs::create_directories(folder / "logs");
    const auto authority = testbed::services::TestAuthority::make(folder, "cloud");
    ASSERT_TRUE(authority);
    // The layer's setting names the test authority for every session the library opens.
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // any session is opened.
    std::ofstream(folder / "data" / "Orvane" / "platform.json") << nlohmann::json{{"caFile", authority->caFile}}.dump();
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    record = (folder / "requests.jsonl").string();
    const std::string program = testbed::services::simservicesProgram();
    tls = new ServiceProcess;
    // Port 0 lets the system pick a free port; the server names the one it got in its ready line,
    // from which the address is built.
    ASSERT_TRUE(tls->start(program, {"--port", "0", "--record", record, "--tls", authority->certFile, authority->keyFile}));
    serviceUrl = "https://127.0.0.1:" + tls->readyLine() + "/";  // one trailing "/" is dropped
    plain = new ServiceProcess;
    ASSERT_TRUE(plain->start(program, {"--port", "0"}));
    plainPort = std::stoi(plain->readyLine());
    gate = new ServiceProcess;
    ASSERT_TRUE(gate->start(program, {"--port", "0", "--proxy-auth", std::string("road-user:") + kProxyPassword}));
    gatePort = std::stoi(gate->readyLine());
    // tinyproxy takes its port from the configuration file, so a free one has to be chosen before
    // the file is written and the program started.
    tinyPort = testbed::services::freeLoopbackPort();
    std::ofstream(folder / "tinyproxy.conf") << "Port " << tinyPort << "\nListen 127.0.0.1\nTimeout 10\n"
                                             << "BasicAuth road-user " << kProxyPassword << "\nLogLevel Info\n";
    tiny = new ServiceProcess;
    const std::string tinyproxy = ::access("/usr/bin/tinyproxy", X_OK) == 0 ? "/usr/bin/tinyproxy" : "/usr/sbin/tinyproxy";
    // With -d tinyproxy stays in the foreground and so remains the child process that `tiny`
    // holds.
    ASSERT_TRUE(tiny->start(tinyproxy, {"-d", "-c", (folder / "tinyproxy.conf").string()}, "Accepting connections"));

    sessionJob = new SessionJob;
    probe = new ProbeJob;
    // The replacements take the jobs by reference, so both jobs are created first and must outlive
    // them.
    initSeam = new NimboAccessor::ScopedJob(INITIALIZE, *sessionJob);
    probeSeam = new NimboAccessor::ScopedJob(GET_SERVICE_LIST, *probe);
  }

  static void TearDownTestSuite() {
    // Replacements go before the jobs they refer to. After a set-up that stopped early some
    // pointers are still null, which delete accepts.
    delete probeSeam;
    delete initSeam;
    delete probe;
    delete sessionJob;
    delete tls;
    delete plain;
    delete gate;
    delete tiny;
    // With an error_code a folder that cannot be removed does not throw out of the tear-down.
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  // Opens a fresh session through the export and waits for its success. The default for `service`
  // is evaluated at each call, so it picks up the address that SetUpTestSuite stored.
  static void initialize(const CLOUDLINK_ProxyCredential* proxy, const std::string& service = serviceUrl) {
    const std::string logDir = (folder / "logs").string() + "/";
    // Two retries, 1 ms apart, a connect time-out of 2000 ms and log level 2. The retry test
    // depends on the two retries, and the log test needs level 2 for its DEBUG line.
    CLOUDLINK_ConnectSetting setting{2, 1, 2000, 2, logDir.c_str(), 5000, "", 0, 0};
    size_t before;
    {
      std::lock_guard<std::mutex> lock(answers.mutex);
      // Tag 100 is shared by all initialisations of the suite, so the new answer is recognised by
      // the count growing by one.
      before = answers.finals[100].size();
    }
    ASSERT_EQ(CLOUDLINK_Initialize("road-app", "road-agent", "en", {"", "", service.c_str()}, &setting, proxy,
                                   plainCallbacks<100>()),
              0);
    const auto got = answers.waitFor(100, before + 1);
    ASSERT_EQ(got.size(), before + 1);
    ASSERT_EQ(got.back(), "success");
  }

  // Read in binary so that the byte order mark and the "\r\n" endings reach the checks unchanged.
  static std::string logText() {
    std::ifstream in(folder / "logs" / "cloudlink.log", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  static std::vector<nlohmann::json> recorded(const std::string& path) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) {
      // With exceptions off, a line that is not complete JSON comes back as discarded and is
      // skipped.
      auto j = nlohmann::json::parse(line, nullptr, false);
      // The recorded path has no query: a request for "/probe/echo?after=transport-errors" is
      // found under "/probe/echo".
      if (!j.is_discarded() && j["path"] == path) lines.push_back(j);
    }
    return lines;
  }
  // Headers are recorded as a list of name and value pairs, so a header sent twice counts as 2.
  static int authorizations(const nlohmann::json& line) {
    int n = 0;
    for (const auto& h : line["headers"])
      if (h[0] == "Authorization") ++n;
    return n;
  }
  // The probe is one object for the whole suite; without this reset a path or flag set by one test
  // would leak into the next.
  void SetUp() override {
    probe->path = "/probe/echo";
    probe->bearer = true;
    probe->retryServiceError = false;
  }
};

TEST_F(CloudRoad, AnswersThroughTheCallbacksAndLogsWithoutSecrets) {
  initialize(nullptr);
  ASSERT_EQ(CLOUDLINK_GetServiceList(textCallbacks<1>()), 0);
  const auto got = answers.waitFor(1);
  ASSERT_EQ(got.size(), 1u);
  // rfind with position 0 matches at the start only, which makes it a prefix test.
  EXPECT_EQ(got[0].rfind("success {", 0), 0u) << got[0];
  EXPECT_NE(got[0].find("\"method\":\"GET\""), std::string::npos);
  EXPECT_GE(answers.progress[1], 1);
  const auto lines = recorded("/probe/echo");
  ASSERT_FALSE(lines.empty());
  // Earlier tests may have left echo lines in the record; the last one belongs to the request just
  // answered.
  EXPECT_EQ(authorizations(lines.back()), 1);

  const std::string log = logText();
  // The log starts with the UTF-8 byte order mark, followed by the "[" of its first entry.
  ASSERT_EQ(log.rfind("\xEF\xBB\xBF[", 0), 0u);
  EXPECT_NE(log.find("]:INFO :[cloudlink::NimboAccessor::GetServiceList] CALL\r\n"), std::string::npos);
  EXPECT_NE(log.find("]:DEBUG:[CLOUDLINK_GetServiceList] API Call\r\n"), std::string::npos);
  EXPECT_EQ(log.find(kToken), std::string::npos);
  // Each "\n" must follow a "\r". The check above has shown that the log starts with other bytes,
  // so `at` is at least 1 and at - 1 stays in range.
  for (size_t at = 0; (at = log.find('\n', at)) != std::string::npos; ++at) ASSERT_EQ(log[at - 1], '\r');
}

TEST_F(CloudRoad, ARetrySendsTheBearerHeaderOnce) {
  initialize(nullptr);
  int pauses = 0;
  // Replaces the wait between retries by a counter, so the test neither sleeps nor has to guess
  // how often the library paused.
  ScopedRetryPause noWait([&](int32_t, const std::function<bool()>&) { ++pauses; });
  const size_t before = recorded("/probe/echo").size();
  {
    // The first two sends fail before reaching the service. With two retries the third goes
    // through: two pauses, but one new line in the record.
    platform::http::ScopedSendFaults faults(2, platform::http::Transport::ConnectionError);
    probe->path = "/probe/echo?after=transport-errors";
    ASSERT_EQ(CLOUDLINK_GetServiceList(textCallbacks<2>()), 0);
    EXPECT_EQ(answers.waitFor(2).at(0).rfind("success", 0), 0u);
  }
  EXPECT_EQ(pauses, 2);
  const auto echoes = recorded("/probe/echo");
  ASSERT_EQ(echoes.size(), before + 1);
  EXPECT_EQ(authorizations(echoes.back()), 1);

  // A service error sent again on the same request: each request carries it once.
  const size_t statusBefore = recorded("/probe/status").size();
  probe->path = "/probe/status?status=500&body={\"code\":1500}";
  probe->retryServiceError = true;
  ASSERT_EQ(CLOUDLINK_GetServiceList(textCallbacks<3>()), 0);
  EXPECT_EQ(answers.waitFor(3).at(0), "error 500 Http Status Error");
  const auto statuses = recorded("/probe/status");
  // Exactly two lines, one for each send ProbeJob makes. Although two retries are configured, the
  // library does not repeat a service error by itself.
  ASSERT_EQ(statuses.size(), statusBefore + 2);
  for (size_t i = statusBefore; i < statuses.size(); ++i) EXPECT_EQ(authorizations(statuses[i]), 1);
}

TEST_F(CloudRoad, AShortBodyEndsAsADownloadErrorAndTheNextRequestRuns) {
  initialize(nullptr);
  // The service announces 1000 bytes and sends 400, so Run succeeds and the failure appears in
  // Continue while the body is being read.
  probe->path = "/probe/short?length=1000&sent=400";
  ASSERT_EQ(CLOUDLINK_GetServiceList(textCallbacks<4>()), 0);
  EXPECT_EQ(answers.waitFor(4), std::vector<std::string>{"error 1099 Data Download Error"});
  probe->path = "/probe/echo";
  ASSERT_EQ(CLOUDLINK_GetServiceList(textCallbacks<5>()), 0);
  EXPECT_EQ(answers.waitFor(5).at(0).rfind("success", 0), 0u);
}

// The send outcome of each kind of answer, on a job of its own outside the accessor.
TEST_F(CloudRoad, ClassifiesEachAnswer) {
  // Has empty overrides just to be a complete type; the test calls the base class's open and send
  // steps itself.
  struct Bare : CJobBase {
    int32_t Run() override { return RESULT_OK; }
    int32_t Continue() override { return RESULT_OK; }
    void Success() override {}
    void Progress() override {}
    void Error() override {}
  } job;
  SessionSlot session;
  ConnectSetting setting;
  // No retries, so each outcome below is the classification of one single send.
  setting.retryCount = 0;
  // For status 500 the body's code decides, written as a number or as a string: 2401 and "2403"
  // have outcomes of their own, 1500 is a server error, and 2500 or a body that is not JSON is a
  // plain HTTP error.
  struct Case {
    std::string query;
    SendOutcome outcome;
  } cases[] = {
      {"status=200", SEND_OK},
      {"status=201", SEND_OK},
      {"status=204", SEND_OK},
      {"status=202", SEND_ACCEPTED},
      {"status=404", SEND_HTTP_ERROR},
      {"status=503", SEND_HTTP_ERROR},
      {"status=504", SEND_SERVER_ERROR},
      {"status=500&body={\"code\":2401}", SEND_AUTHORIZE_REQUIRED},
      {"status=500&body={\"code\":\"2403\"}", SEND_PERMISSION_DENIED},
      {"status=500&body={\"code\":1500}", SEND_SERVER_ERROR},
      {"status=500&body={\"code\":2500}", SEND_HTTP_ERROR},
      {"status=500&body=not-json", SEND_HTTP_ERROR},
  };
  for (const Case& c : cases) {
    // The job is cleared for each case and then given its setting and session handlers again.
    job.Clear();
    job.SetConnectSetting(&setting);
    job.SetGetSessionHandle([&] { return &session; });
    job.SetCloseSessionHandle([&] { session.reset(); });
    // The session outlives a case and is opened again only when it is empty, as it is at first or
    // after the close handler has reset it.
    if (!session) {
      ASSERT_EQ(job.OpenSession("road-agent"), OPEN_OK);
    }
    ASSERT_EQ(job.OpenConnect(serviceUrl + "probe/status?" + c.query), OPEN_OK) << c.query;
    ASSERT_EQ(job.OpenDownloadRequest(), OPEN_OK);
    EXPECT_EQ(job.SendGetRequestWithProxy(""), c.outcome) << c.query;
    // A service error's body stays for the job to read.
    if (c.query.find("body=") != std::string::npos) {
      // 5 is the length of "body=", so the rest of the query is the body the service was asked to
      // send.
      EXPECT_EQ(job.ResponseText(), c.query.substr(c.query.find("body=") + 5)) << c.query;
    }
  }
  // No retry left: a failed connection is a failure at once, a time-out a time-out.
  platform::http::ScopedSendFaults timeout(1, platform::http::Transport::Timeout);
  ASSERT_EQ(job.OpenConnect(serviceUrl + "probe/echo"), OPEN_OK);
  ASSERT_EQ(job.OpenDownloadRequest(), OPEN_OK);
  EXPECT_EQ(job.SendGetRequestWithProxy(""), SEND_TIMEOUT);
}

TEST_F(CloudRoad, ARedirectNotFollowedIsAFailureNotAnAnswer) {
  initialize(nullptr);
  // A redirect to a file: address is not followed. It counts as a failed send, so the step's error
  // is reported and not the redirect's status.
  probe->path = "/probe/redirect?to=file:///etc/passwd";
  ASSERT_EQ(CLOUDLINK_GetServiceList(textCallbacks<10>()), 0);
  EXPECT_EQ(answers.waitFor(10), std::vector<std::string>{"error 1099 Send Request Failed"});
  // A redirect without a target: its body is no answer to parse.
  probe->path = "/probe/redirect?status=302&to=";
  ASSERT_EQ(CLOUDLINK_GetServiceList(textCallbacks<11>()), 0);
  // Here there is nothing to follow, so the outcome reaches ProbeJob's default branch and the
  // status 302 itself is the error code.
  EXPECT_EQ(answers.waitFor(11), std::vector<std::string>{"error 302 Http Status Error"});
}

TEST_F(CloudRoad, RefusesASecondRequestOnceAndCancelsTheFirst) {
  initialize(nullptr);
  // Five seconds keep the first request running while the second is made and the cancel is given.
  probe->path = "/probe/slow?ms=5000";
  ASSERT_EQ(CLOUDLINK_GetServiceList(textCallbacks<6>()), 0);
  // The call itself still returns 0; the refusal comes through the error callback of tag 7.
  ASSERT_EQ(CLOUDLINK_GetContentsList("s", "e", 1, 10, textCallbacks<7>()), 0);
  // Does not wait for idle: the first request is still running, and waiting for it to end would
  // leave nothing to cancel.
  EXPECT_EQ(answers.waitFor(7, 1, false), std::vector<std::string>{"error 1002 BUSY"});
  ASSERT_EQ(CLOUDLINK_Cancel(), 0);
  // Seen while the request opens or while it waits for the answer: cancelled either way, once.
  const auto first = answers.waitFor(6);
  ASSERT_EQ(first.size(), 1u);
  // Only the code is compared, since the message is "Open Request Canceled" or "Send Request
  // Canceled" depending on where the cancel was seen.
  EXPECT_EQ(first[0].rfind("error 1003 ", 0), 0u) << first[0];
  // Checked once the library is idle again, so the cancel has not given the refused request a
  // second answer.
  EXPECT_EQ(answers.finals[7].size(), 1u);
}

TEST_F(CloudRoad, ReachesTheServiceThroughAnAuthenticatingProxy) {
  ScopedRetryPause noWait([](int32_t, const std::function<bool()>&) {});
  const CLOUDLINK_ProxyCredential right{"road-user", kProxyPassword};
  const CLOUDLINK_ProxyCredential wrong{"road-user", "wrong-secret"};
  const std::string tinyUrl = "http://127.0.0.1:" + std::to_string(tinyPort);
  const std::string gateUrl = "http://127.0.0.1:" + std::to_string(gatePort);
  ::setenv("no_proxy", "", 1);
  ::setenv("https_proxy", tinyUrl.c_str(), 1);
  initialize(&right);
  ASSERT_EQ(CLOUDLINK_GetServiceList(textCallbacks<8>()), 0);
  EXPECT_EQ(answers.waitFor(8).at(0).rfind("success", 0), 0u);

  // The final 407 of a proxy that refuses the credentials ends the request.
  ::setenv("http_proxy", gateUrl.c_str(), 1);
  // The service is plain HTTP this time, so http_proxy applies and the request goes to the gate,
  // which knows the same user with another password.
  initialize(&wrong, "http://127.0.0.1:" + std::to_string(plainPort));
  // This request travels unencrypted, so it goes without the bearer token.
  probe->bearer = false;
  ASSERT_EQ(CLOUDLINK_GetServiceList(textCallbacks<9>()), 0);
  // The 407 is the proxy's answer and not the service's, so it ends as a failed send rather than
  // as "error 407".
  EXPECT_EQ(answers.waitFor(9), std::vector<std::string>{"error 1099 Send Request Failed"});
  ::unsetenv("http_proxy");
  ::unsetenv("https_proxy");
  ::setenv("no_proxy", "127.0.0.1,localhost", 1);
  const std::string log = logText();
  EXPECT_NE(log.find("Proxy Error, status = 407"), std::string::npos);
  // Neither the accepted password nor the refused one may appear in the log.
  EXPECT_EQ(log.find(kProxyPassword), std::string::npos);
  EXPECT_EQ(log.find("wrong-secret"), std::string::npos);
}

}  // namespace
