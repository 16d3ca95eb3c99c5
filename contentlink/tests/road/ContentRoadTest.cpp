// Requests through contentlink's exports to the stand-in content service over
// HTTPS (one server for the suite): server information, lists with their
// filter and update times, thumbnails and packages, and their faults.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "contentlink/access/KavoAccessor.h"
#include "contentlink/base/ContentLink.h"
#include "platform/http/Http.h"
#include "testbed/services/ContentCatalog.h"
#include "testbed/services/HeapWatch.h"
#include "testbed/services/RecordedRequests.h"
#include "testbed/services/ServiceProcess.h"
#include "testbed/services/TestAuthority.h"

namespace fs = std::filesystem;
using contentlink::KavoAccessor;
using testbed::services::recordedHeader;
using testbed::services::ServiceProcess;

namespace {

constexpr int64_t kTemplateUpdate = 1796097600;  // 2026-12-01T04:00:00Z
// The gate is started with this password, and the last test looks for the same text in the
// library's log.
constexpr char kProxyPassword[] = "road-secret-7a2";

// What the callbacks of each tag have answered.
struct Answers {
  // Guards the maps below. Every callback that writes to them holds it, because answers arrive
  // while the test thread is waiting.
  std::mutex mutex;
  std::condition_variable changed;
  // A list for each tag rather than one value, so that a request answered twice fails the
  // comparison with a single expected answer.
  std::map<int, std::vector<std::string>> finals;
  std::map<int, int> progress;
  std::map<int, std::string> lists;  // the ids of a list answer's entries
  std::map<int, int64_t> times;

  void add(int tag, std::string what) {
    std::lock_guard<std::mutex> lock(mutex);
    finals[tag].push_back(std::move(what));
    changed.notify_all();
  }
  // The answers of `tag` once there is one and the library is idle again.
  std::vector<std::string> waitFor(int tag) {
    std::unique_lock<std::mutex> lock(mutex);
    // The result of the wait is not needed: after 30 seconds without an answer the list is still
    // empty, and the caller's comparison fails.
    changed.wait_for(lock, std::chrono::seconds(30), [&] { return !finals[tag].empty(); });
    // An answer may come before the library has finished its request. Waiting for idle lets the
    // next request start fresh and gives a second answer time to show. The lock is released during
    // each sleep because a late callback needs it to record anything. The loop gives up after
    // 30000 rounds of at least 1 ms.
    for (int i = 0; i < 30000 && KavoAccessor::GetInstance().IsExecuting(); ++i) {
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      lock.lock();
    }
    return finals[tag];
  }
  bool waitForProgress(int tag) {
    std::unique_lock<std::mutex> lock(mutex);
    // A final answer also ends the wait, so a request that fails before any progress does not hold
    // the test for 30 seconds. False means that neither came.
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return progress[tag] > 0 || !finals[tag].empty(); });
  }
} answers;

template <int Tag>
void onText(const char* text) { answers.add(Tag, std::string("success ") + text); }
// The callbacks receive no context argument, so the tag is a template argument: each tag gets a
// plain function of its own that knows where to record.
template <int Tag>
void onNothing() { answers.add(Tag, "success"); }
// The ids and the time are stored before add() announces the answer, so a test that has returned
// from waitFor can rely on finding them.
template <int Tag>
void onList(CONTENTLINK_Object list, int64_t updateTime) {
  std::string ids;
  CONTENTLINK_Array entries = CONTENTLINK_GetArrayFromObject(list, "content_list");
  for (int32_t i = 0; i < CONTENTLINK_GetNumberOfArray(entries); ++i)
    ids += std::string(ids.empty() ? "" : " ") +
           CONTENTLINK_GetStringFromObject(CONTENTLINK_GetObjectFromArray(entries, i), "content_id");
  {
    // This lock has to end before add() is called, which takes the same mutex; a std::mutex cannot
    // be locked twice by one thread.
    std::lock_guard<std::mutex> lock(answers.mutex);
    answers.lists[Tag] = ids;
    answers.times[Tag] = updateTime;
  }
  // The callback releases the list it was handed, and does so after the ids were copied into a
  // string. The array and the entries read from it are not released separately.
  CONTENTLINK_ReleaseObject(list);
  answers.add(Tag, "success");
}
template <int Tag>
void onProgress(int32_t) {
  std::lock_guard<std::mutex> lock(answers.mutex);
  // The reported value is ignored; the tests ask just whether and how often progress was reported.
  ++answers.progress[Tag];
  answers.changed.notify_all();
}
// An empty message leaves a trailing blank, which is why some tests expect "error 0 " with a space
// at the end.
template <int Tag>
void onError(int32_t code, const char* message) { answers.add(Tag, "error " + std::to_string(code) + " " + message); }

// The success function travels as void* because its signature depends on the request: onList for
// the two list calls, onNothing for thumbnails and packages. The compiler cannot check the
// pairing, and a wrong one would be called with the wrong arguments.
template <int Tag, typename Success>
CONTENTLINK_Callbacks callbacks(Success success) {
  return {reinterpret_cast<void*>(success), &onProgress<Tag>, &onError<Tag>};
}

// Binary mode keeps the bytes exact. A file that cannot be opened reads as empty text.
std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The servers, the folder and the library's session are shared by all tests of the suite, so their
// order matters. The first test needs a library that was never initialized, and the download test
// expects the two files that an earlier test left in the output folder.
class ContentRoad : public ::testing::Test {
 protected:
  static inline fs::path folder;
  static inline std::string record, base;
  static inline ServiceProcess* tls = nullptr;
  static inline ServiceProcess* gate = nullptr;  // a proxy that wants Basic credentials
  static inline std::optional<testbed::services::TestAuthority> authority;

  static void SetUpTestSuite() {
    // The process id keeps runs that happen at the same time out of each other's files.
    folder = fs::temp_directory_path() / ("content-road-" + std::to_string(::getpid()));
    // The folders must exist before platform.json is written, since an output stream creates a
    // file but not its parents.
    fs::create_directories(folder / "data" / "Orvane");
    fs::create_directories(folder / "logs");
    fs::create_directories(folder / "out");
    authority = testbed::services::TestAuthority::make(folder, "content");
    ASSERT_TRUE(authority);
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    std::ofstream(folder / "data" / "Orvane" / "platform.json") << nlohmann::json{{"caFile", authority->caFile}}.dump();
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    record = (folder / "requests.jsonl").string();
    tls = new ServiceProcess;
    // Port 0 lets the system choose a free port. The server reports it in its ready line, from
    // which the base address is built.
    ASSERT_TRUE(tls->start(testbed::services::simservicesProgram(),
                           {"--port", "0", "--record", record, "--tls", authority->certFile, authority->keyFile}));
    base = "https://127.0.0.1:" + tls->readyLine();
    gate = new ServiceProcess;
    ASSERT_TRUE(gate->start(testbed::services::simservicesProgram(),
                            {"--port", "0", "--proxy-auth", std::string("road-user:") + kProxyPassword}));
  }

  static void TearDownTestSuite() {
    // The servers go first because the record file they write lies in the folder. Removal reports
    // through an error code, so a file that cannot be deleted does not throw here.
    delete tls;
    delete gate;
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  // Initialize against /content/info/<variant> and answer its final callback.
  static std::string initialize(const std::string& variant, bool gzip = false,
                                const CONTENTLINK_ProxyCredential* proxy = nullptr, const std::string& server = base) {
    // The setting holds just a pointer into this string, so the string has to outlive the call.
    const std::string logDir = (folder / "logs").string() + "/";
    // The leading 2 and 1 are the two retries, 1 ms apart, on which the test of transient failures
    // counts.
    const CONTENTLINK_ConnectSetting setting{2, 1, 2000, 2, logDir.c_str(), gzip};
    static int round = 0;
    // Starts at 1000 to stay clear of the fixed tags in the tests, the highest of which is 111.
    const int tag = 1000 + round++;
    // Each round its own tag, through one pair of callbacks that record under the tag kept here.
    currentTag() = tag;
    // A plain expectation, since an ASSERT cannot be used in a function that returns a value. The
    // joined address is a temporary that lives until the call returns.
    EXPECT_EQ(CONTENTLINK_Initialize((server + "/content/info/" + variant).c_str(), "road-agent", "1.2.0", "templates",
                                     "JP", "US", "ja", &setting, proxy,
                                     {reinterpret_cast<void*>(&initText), nullptr, &initError}),
              0);
    const auto got = answers.waitFor(tag);
    // An empty list means that waitFor timed out; the words returned then match no expected
    // answer.
    return got.empty() ? "no answer" : got.back();
  }
  // One pair of functions serves any number of rounds, which template tags could not do. It works
  // because rounds follow one another: initialize sets the tag before the call and waits for the
  // answer before it returns.
  static int& currentTag() {
    static int tag = 0;
    return tag;
  }
  static void initText(const char* text) { answers.add(currentTag(), std::string("success ") + text); }
  static void initError(int32_t code, const char* message) {
    answers.add(currentTag(), "error " + std::to_string(code) + " " + message);
  }

  static std::vector<nlohmann::json> recorded(const std::string& path) {
    return testbed::services::recordedRequests(record, path);
  }

  // The layer's settings: the suite's CA, and the library's bounds when given.
  static void writeSettings(const nlohmann::json& bounds = nullptr) {
    nlohmann::json settings = {{"caFile", authority->caFile}};
    // Without bounds the "http" section is left out. The file is rewritten whole, so a call with
    // no argument also removes bounds set earlier.
    if (!bounds.is_null()) settings["http"] = {{"contentlink", bounds}};
    std::ofstream(folder / "data" / "Orvane" / "platform.json") << settings.dump();
  }
};

// First of the suite: before any Initialize there is no session.
TEST_F(ContentRoad, BeforeAnyInitializeADownloadFindsNoSessionAndAThumbnailWaits) {
  // The call itself returns 0, as it merely accepts the request. The missing session is reported
  // later through the error callback, and the two kinds of download report it differently.
  ASSERT_EQ(CONTENTLINK_GetContent((base + "/content/packages/a.pkg").c_str(), (folder / "out" / "early.pkg").c_str(),
                                   callbacks<40>(&onNothing<40>)),
            0);
  EXPECT_EQ(answers.waitFor(40), std::vector<std::string>{"error 1099 Open Connect Error"});
  ASSERT_EQ(CONTENTLINK_GetThumbnails((base + "/content/thumbs/a.png").c_str(), (folder / "out" / "early.png").c_str(),
                                      callbacks<41>(&onNothing<41>)),
            0);
  EXPECT_EQ(answers.waitFor(41), std::vector<std::string>{"error 0 "});
  // Neither refusal may leave even an empty file behind.
  EXPECT_TRUE(fs::is_empty(folder / "out"));
}

TEST_F(ContentRoad, ServerInformationListThumbnailAndPackageThenNotModified) {
  const std::string info = initialize("standard");
  ASSERT_EQ(info.rfind("success {\"content_list\":[", 0), 0u) << info;
  const auto asked = recorded("/content/info/standard");
  ASSERT_FALSE(asked.empty());
  // The region and the area differ in initialize ("JP" and "US"), so swapping the two would show
  // here.
  EXPECT_EQ(asked.back()["query"], "OSV=W10.0&FNC=templates&SFV=1.2.0&RES=JP&ARA=US&LNG=ja");
  EXPECT_EQ(recordedHeader(asked.back(), "User-Agent"), "road-agent");

  // 13:00 at +09:00 is 04:00 UTC: a copy from 03:30 UTC is older, so the list comes.
  ASSERT_EQ(CONTENTLINK_GetContentsList("template", kTemplateUpdate - 1800, callbacks<1>(&onList<1>)), 0);
  EXPECT_EQ(answers.waitFor(1), std::vector<std::string>{"success"});
  EXPECT_EQ(answers.lists[1], "template-jp-us template-all");
  EXPECT_EQ(answers.times[1], kTemplateUpdate);

  const fs::path thumb = folder / "out" / "template-all.png";
  const fs::path package = folder / "out" / "template-all.pkg";
  std::ofstream(package) << std::string(100000, 'o');  // an older, longer file is replaced whole
  ASSERT_EQ(CONTENTLINK_GetThumbnails((base + "/content/thumbs/template-all.png").c_str(), thumb.c_str(),
                                      callbacks<2>(&onNothing<2>)),
            0);
  EXPECT_EQ(answers.waitFor(2), std::vector<std::string>{"success"});
  EXPECT_EQ(fileText(thumb), testbed::services::contentBytes("template-all.png", 6000));
  ASSERT_EQ(CONTENTLINK_GetContent((base + "/content/packages/template-all.pkg").c_str(), package.c_str(),
                                   callbacks<3>(&onNothing<3>)),
            0);
  EXPECT_EQ(answers.waitFor(3), std::vector<std::string>{"success"});
  EXPECT_EQ(fileText(package), testbed::services::contentBytes("template-all.pkg"));
  // One report could come at the end alone; two show that progress is given while the package is
  // still arriving.
  EXPECT_GE(answers.progress[3], 2);
  EXPECT_EQ(recordedHeader(recorded("/content/packages/template-all.pkg").back(), "Cache-Control"), "no-cache");

  // The time the list came with, handed back: nothing newer. The stamp list's
  // time is the same instant written with a blank and "Z".
  ASSERT_EQ(CONTENTLINK_GetContentsAdditionalList("template", answers.times[1], callbacks<4>(&onList<4>)), 0);
  EXPECT_EQ(answers.waitFor(4), std::vector<std::string>{"error 304 Not Modified"});
  ASSERT_EQ(CONTENTLINK_GetContentsAdditionalList("stamp", kTemplateUpdate, callbacks<5>(&onList<5>)), 0);
  EXPECT_EQ(answers.waitFor(5), std::vector<std::string>{"error 304 Not Modified"});
  // No copy (-1): always fetched.
  ASSERT_EQ(CONTENTLINK_GetContentsAdditionalList("stamp", -1, callbacks<6>(&onList<6>)), 0);
  EXPECT_EQ(answers.waitFor(6), std::vector<std::string>{"success"});
  EXPECT_EQ(answers.lists[6], "stamp-jp-us stamp-all");
}

TEST_F(ContentRoad, ListFaultsAnswerOnceWithTheirCodes) {
  ASSERT_EQ(initialize("standard", true).rfind("success", 0), 0u);
  struct Case {
    const char* type;
    const char* answer;
    const char* ids;
  } cases[] = {
      {"broken", "success", "broken-jp-us broken-all"},  // the entry lacking area_id goes alone
      {"frame", "error 1000 Open Connect URL Check Fail", ""},  // a list address on another scheme
      {"undated", "error 1000 Server Information Invalid", ""},
      {"nosuch", "error 1000 Server Information Invalid", ""},
      {"cut", "error 1099 Data Download Error", ""},  // a gzip body that stops halfway
      {"template", "success", "template-jp-us template-all"},  // gzipped when asked
  };
  int tag = 100;
  for (const Case& c : cases) {
    // The tag is known at run time here but the callbacks need it at compile time, so the table
    // holds one ready set for each case. A new case needs an entry too, because at() throws for a
    // tag that is missing.
    static std::map<int, CONTENTLINK_Callbacks> table = {
        {100, callbacks<100>(&onList<100>)}, {101, callbacks<101>(&onList<101>)}, {102, callbacks<102>(&onList<102>)},
        {103, callbacks<103>(&onList<103>)}, {104, callbacks<104>(&onList<104>)}, {105, callbacks<105>(&onList<105>)}};
    ASSERT_EQ(CONTENTLINK_GetContentsList(c.type, -1, table.at(tag)), 0);
    // Comparing the whole list, not its last element, is what proves that there was a single
    // answer.
    EXPECT_EQ(answers.waitFor(tag), std::vector<std::string>{c.answer}) << c.type;
    EXPECT_EQ(answers.lists[tag], c.ids) << c.type;
    ++tag;
  }
  const auto lists = recorded("/content/lists/template");
  ASSERT_FALSE(lists.empty());
  EXPECT_EQ(recordedHeader(lists.back(), "Accept-Encoding"), "gzip");
}

// Beyond the reader's bound the list is one it cannot read: an empty list, and
// the worker lives on to serve the next request.
TEST_F(ContentRoad, AListNestedTooDeepIsAnEmptyListAndTheNextIsServed) {
  ASSERT_EQ(initialize("deep").rfind("success", 0), 0u);
  ASSERT_EQ(CONTENTLINK_GetContentsList("deep", -1, callbacks<110>(&onList<110>)), 0);
  EXPECT_EQ(answers.waitFor(110), std::vector<std::string>{"success"});
  // The answer is still a success with a list object the callback can walk; it simply has no
  // entries.
  EXPECT_EQ(answers.lists[110], "");
  ASSERT_EQ(CONTENTLINK_GetContentsList("template", -1, callbacks<111>(&onList<111>)), 0);
  EXPECT_EQ(answers.waitFor(111), std::vector<std::string>{"success"});
  EXPECT_EQ(answers.lists[111], "template-jp-us template-all");
}

TEST_F(ContentRoad, SendsAgainAfterATransientFailureWithinItsCount) {
  ASSERT_EQ(initialize("standard").rfind("success", 0), 0u);  // two retries, 1 ms apart
  using platform::http::Transport;
  struct Case {
    int faults;
    Transport transport;
    const char* answer;
  } cases[] = {
      {2, Transport::ConnectionError, "success"},
      {3, Transport::ConnectionError, "error 1099 Send Request Error"},
      {3, Transport::Timeout, "error 1004 Timeout"},
      {1, Transport::Other, "error 1099 Send Request Error"},  // not worth a second attempt
  };
  static std::map<int, CONTENTLINK_Callbacks> table = {{50, callbacks<50>(&onList<50>)},
                                                       {51, callbacks<51>(&onList<51>)},
                                                       {52, callbacks<52>(&onList<52>)},
                                                       {53, callbacks<53>(&onList<53>)}};
  int tag = 50;
  for (const Case& c : cases) {
    // Created inside the loop so that each case has its own faults, and after initialize so that
    // the initialization does not use them up.
    platform::http::ScopedSendFaults faults(c.faults, c.transport);
    ASSERT_EQ(CONTENTLINK_GetContentsList("template", -1, table.at(tag)), 0);
    EXPECT_EQ(answers.waitFor(tag), std::vector<std::string>{c.answer}) << c.faults;
    // Nothing left over shows that the library really made as many attempts as the case has
    // faults.
    EXPECT_EQ(platform::http::ScopedSendFaults::remaining(), 0);
    ++tag;
  }
}

TEST_F(ContentRoad, ADownloadThatDoesNotEndWholeLeavesNoFile) {
  ASSERT_EQ(initialize("standard").rfind("success", 0), 0u);
  const fs::path cut = folder / "out" / "cut.pkg";
  ASSERT_EQ(CONTENTLINK_GetContent((base + "/content/packages/cut.pkg?cut=1").c_str(), cut.c_str(),
                                   callbacks<20>(&onNothing<20>)),
            0);
  EXPECT_EQ(answers.waitFor(20), std::vector<std::string>{"error 1099 File Download Error"});

  const fs::path slow = folder / "out" / "slow.pkg";
  ASSERT_EQ(CONTENTLINK_GetContent((base + "/content/packages/slow.pkg?pausems=200").c_str(), slow.c_str(),
                                   callbacks<21>(&onNothing<21>)),
            0);
  // Cancelling after the first progress report makes sure that the body is under way and a partial
  // file could exist. The pauses asked of the server keep the download from finishing before that.
  ASSERT_TRUE(answers.waitForProgress(21));
  ASSERT_EQ(CONTENTLINK_Cancel(), 0);
  EXPECT_EQ(answers.waitFor(21), std::vector<std::string>{"error 1003 File Download Canceled"});

  ASSERT_EQ(CONTENTLINK_GetThumbnails((base + "/content/lists/template?status=404").c_str(),
                                      (folder / "out" / "missing.png").c_str(), callbacks<22>(&onNothing<22>)),
            0);
  EXPECT_EQ(answers.waitFor(22), std::vector<std::string>{"error 404 Http Status Error"});
  // A thumbnail address on a foreign scheme is refused with code 1000, while the package request
  // below answers 1099 for the same kind of mistake. Callers can tell the two apart, so both codes
  // are fixed here.
  ASSERT_EQ(CONTENTLINK_GetThumbnails("file:///etc/passwd", (folder / "out" / "passwd").c_str(),
                                      callbacks<23>(&onNothing<23>)),
            0);
  EXPECT_EQ(answers.waitFor(23), std::vector<std::string>{"error 1000 Open Connect URL Check Fail"});
  ASSERT_EQ(CONTENTLINK_GetContent("ftp://127.0.0.1/x", (folder / "out" / "x").c_str(), callbacks<24>(&onNothing<24>)),
            0);
  EXPECT_EQ(answers.waitFor(24), std::vector<std::string>{"error 1099 Open Download Request Error"});
  // A folder that does not exist: the file cannot be opened.
  ASSERT_EQ(CONTENTLINK_GetContent((base + "/content/packages/a.pkg").c_str(), (folder / "nofolder" / "a.pkg").c_str(),
                                   callbacks<25>(&onNothing<25>)),
            0);
  EXPECT_EQ(answers.waitFor(25), std::vector<std::string>{"error 0 "});
  // Nothing but whole files in the output folder: no partial file, no temporary left behind.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder / "out")) names.push_back(entry.path().filename());
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared. Both expected files come from the earlier test that fetched a thumbnail and a
  // package.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"template-all.pkg", "template-all.png"}));
}

// A server that cuts, inflates or trickles its answers: each request ends in
// an error within the library's bounds, with little memory and no file, and
// the next request is served.
TEST_F(ContentRoad, HostileAnswersEndInErrorsWithinTheirBounds) {
  using Clock = std::chrono::steady_clock;
  ServiceProcess hostile;
  ASSERT_TRUE(hostile.start(testbed::services::hostilehttpProgram(),
                            {"--port", "0", "--tls", authority->certFile, authority->keyFile}));
  const std::string rough = "https://127.0.0.1:" + hostile.readyLine();
  // The bounds are small so that hostile answers reach them quickly: 1 MiB for a text or a
  // thumbnail, 4 MiB for a package, and deadlines below a second. They are written before any
  // request to the hostile server.
  writeSettings({{"deadlineMs", 500}, {"fileDeadlineMs", 800}, {"lowSpeedBytes", 4000}, {"lowSpeedWindowMs", 300},
                 {"maxTextBytes", 1 << 20}, {"maxThumbnailBytes", 1 << 20}, {"maxFileBytes", 4 << 20}});
  // Created before the first hostile request, so the growth read at the end covers all of them.
  const testbed::services::HeapWatch heap;
  struct InitCase {
    const char* name;
    // initialize appends "/content/info/standard" to this address, so the behaviour wanted from
    // the server is given in the leading part of the path.
    std::string server;
    std::string answer;
  } inits[] = {
      {"headers cut", rough + "/cut-headers", "error 1099 Send Request Error"},
      {"a huge text", rough + "/huge/mb=64", "error 1099 Data Download Error"},
      {"a gzip bomb", rough + "/gzip-bomb/mb=1024", "error 1099 Data Download Error"},
      {"a body trickled", rough + "/trickle/ms=20", "error 1099 Data Download Error"},
      {"headers trickled", rough + "/trickle/ms=20/where=headers", "error 1004 Timeout"},
  };
  // The error tells how far the exchange got: headers that trickle past the deadline are a
  // timeout, while a body that trickles is a failed download of data.
  for (const InitCase& c : inits) {
    const auto start = Clock::now();
    // A failure here must not print a whole hostile answer.
    EXPECT_EQ(initialize("standard", true, nullptr, c.server).substr(0, 200), c.answer) << c.name;
    // Even three attempts of 500 ms each, with their 1 ms pauses, come to about 1.5 seconds, so
    // five leaves room for a slow machine.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << c.name;
  }
  // The requests above ended in failed initializations, after which downloads would answer "error
  // 0 ". A good one is needed before the download cases mean anything.
  ASSERT_EQ(initialize("standard", true).rfind("success", 0), 0u);

  // A folder of its own, because the usual output folder already holds files and could not be
  // checked for being empty.
  const fs::path out = folder / "hostile-out";
  fs::create_directories(out);
  struct DownloadCase {
    const char* name;
    // Chooses the export and with it the limit that applies: a body of 2 MiB is past the 1 MiB
    // allowed for a thumbnail but would fit the 4 MiB of a package.
    bool thumbnail;
    std::string path;
    std::string answer;
  } downloads[] = {
      {"a thumbnail bomb", true, "/gzip-bomb/mb=256/type=image%2Fpng", "error 1099 File Download Error"},
      {"a package bomb past the file cap", false, "/gzip-bomb/mb=1024", "error 1099 File Download Error"},
      {"a thumbnail with its headers cut", true, "/cut-headers", "error 1099 Send Request Error"},
      {"a package below its length", false, "/short/length=100000/sent=1000", "error 1099 File Download Error"},
      {"a package in chunks never ended", false, "/chunked-open", "error 1099 File Download Error"},
      {"a thumbnail trickled", true, "/trickle/ms=20", "error 1099 File Download Error"},
      {"a thumbnail past its cap", true, "/huge/mb=2", "error 1099 File Download Error"},
  };
  int tag = 60;
  for (const DownloadCase& c : downloads) {
    static std::map<int, CONTENTLINK_Callbacks> table = {
        {60, callbacks<60>(&onNothing<60>)}, {61, callbacks<61>(&onNothing<61>)}, {62, callbacks<62>(&onNothing<62>)},
        {63, callbacks<63>(&onNothing<63>)}, {64, callbacks<64>(&onNothing<64>)}, {65, callbacks<65>(&onNothing<65>)},
        {66, callbacks<66>(&onNothing<66>)}};
    const std::string url = rough + c.path, file = (out / ("f" + std::to_string(tag))).string();
    const auto start = Clock::now();
    ASSERT_EQ(c.thumbnail ? CONTENTLINK_GetThumbnails(url.c_str(), file.c_str(), table.at(tag))
                          : CONTENTLINK_GetContent(url.c_str(), file.c_str(), table.at(tag)),
              0);
    EXPECT_EQ(answers.waitFor(tag), std::vector<std::string>{c.answer}) << c.name;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << c.name;
    ++tag;
  }
  // Has to come before the last download, which puts a good file into the same folder.
  EXPECT_TRUE(fs::is_empty(out));
  // The largest bombs unpack to far more than this 100 MiB, so a library that kept their contents
  // in memory would fail here.
  EXPECT_LT(heap.peakGrowth(), 100u << 20);
  // The library serves the next request as before.
  const fs::path thumb = out / "after.png";
  ASSERT_EQ(CONTENTLINK_GetThumbnails((base + "/content/thumbs/template-all.png").c_str(), thumb.c_str(),
                                      callbacks<67>(&onNothing<67>)),
            0);
  EXPECT_EQ(answers.waitFor(67), std::vector<std::string>{"success"});
  EXPECT_EQ(fileText(thumb), testbed::services::contentBytes("template-all.png", 6000));
  // Puts back the settings without bounds for the tests that follow.
  writeSettings();
}

TEST_F(ContentRoad, ServerInformationThatIsNotJsonFailsAndListsWaitForASuccess) {
  EXPECT_EQ(initialize("notjson"), "error 1000 Server Information Invalid");
  // The request is accepted, but without server information there is no address to ask for the
  // list, and the answer is "error 0 " with an empty message.
  ASSERT_EQ(CONTENTLINK_GetContentsList("template", -1, callbacks<30>(&onList<30>)), 0);
  EXPECT_EQ(answers.waitFor(30), std::vector<std::string>{"error 0 "});
  ASSERT_EQ(CONTENTLINK_GetThumbnails((base + "/content/thumbs/a.png").c_str(), (folder / "a.png").c_str(),
                                      callbacks<31>(&onNothing<31>)),
            0);
  EXPECT_EQ(answers.waitFor(31), std::vector<std::string>{"error 0 "});
  // The refused thumbnail must not have created its file.
  EXPECT_FALSE(fs::exists(folder / "a.png"));
  // A second Initialize that succeeds makes the library usable again.
  ASSERT_EQ(initialize("standard").rfind("success", 0), 0u);
  ASSERT_EQ(CONTENTLINK_GetContentsList("template", -1, callbacks<32>(&onList<32>)), 0);
  EXPECT_EQ(answers.waitFor(32), std::vector<std::string>{"success"});
}

TEST_F(ContentRoad, AProxyThatRefusesTheCredentialsIsAnHttpStatusError) {
  const std::string gateUrl = "http://127.0.0.1:" + gate->readyLine();
  ::setenv("no_proxy", "", 1);
  ::setenv("http_proxy", gateUrl.c_str(), 1);
  // The proxy answers every address itself; the stand-in gate's answer is a JSON object.
  const CONTENTLINK_ProxyCredential right{"road-user", kProxyPassword};
  const CONTENTLINK_ProxyCredential wrong{"road-user", "wrong-secret"};
  // Nothing needs to listen at this address, since the proxy answers in its place.
  const std::string anywhere = "http://127.0.0.1:9";
  EXPECT_EQ(initialize("standard", false, &right, anywhere).rfind("success {\"proxied\":", 0), 0u);
  EXPECT_EQ(initialize("standard", false, &wrong, anywhere), "error 407 Http Status Error");
  // Missing credentials get the same 407 as wrong ones, and the code reaches the caller as an
  // ordinary HTTP status error.
  EXPECT_EQ(initialize("standard", false, nullptr, anywhere), "error 407 Http Status Error");
  ::unsetenv("http_proxy");
  ::setenv("no_proxy", "127.0.0.1,localhost", 1);
  // Read after all three attempts, so the log is searched for both the accepted and the refused
  // password.
  const std::string log = fileText(folder / "logs" / "contentlink.log");
  EXPECT_EQ(log.find(kProxyPassword), std::string::npos);
  EXPECT_EQ(log.find("wrong-secret"), std::string::npos);
}

}  // namespace
