// The library's jobs through its exports against the stand-in cloud-storage
// and account services over HTTPS, started once for the suite: the first
// initialisation registers the device; then services, authorization and the
// picker, folder pages, the user, download, upload, a new folder, logout;
// and the faults and hostile addresses each job must survive.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloudlink/authorization/ZephProcess.h"
#include "cloudlink/authorization/ZephTypes.h"
#include "cloudlink/base/CloudLink.h"
#include "cloudlink/frame/CloudJobs.h"
#include "cloudlink/frame/JobBase.h"
#include "cloudlink/frame/NimboAccessor.h"
#include "cloudlink/tests/FileProbe.h"
#include "cloudlink/tests/road/RoadServices.h"
#include "platform/tests/support/JumpingWaitClock.h"
#include "platform/http/Http.h"
#include "testbed/services/HeapWatch.h"
#include "testbed/services/RecordedRequests.h"
#include "testbed/services/ServiceProcess.h"
#include "testbed/services/TestAuthority.h"

namespace fs = std::filesystem;
using namespace cloudlink;
using nlohmann::json;
using testbed::services::recordedHeader;
using testbed::services::recordedRequests;

namespace {

// The last final answer of a request, and how often progress was reported.
struct Answer {
  // Guards the four fields below it: the callbacks write them while the test thread waits and
  // reads in ask.
  std::mutex mutex;
  // Notified for progress as well as for the final answer, because the download cancel test waits
  // for a number of progress reports.
  std::condition_variable changed;
  // Stays true after an answer, so it must be cleared before the next request starts; otherwise
  // ask would return the previous answer at once.
  bool done = false;
  std::string text;  // "success", "success <text>", "object <json>" or "error CODE MESSAGE"
  int progress = 0;
} answer;

// Each final callback ends here. Text and flag change under one lock, so a waiter that sees done
// also sees the whole text that belongs to it.
void finish(std::string text) {
  std::lock_guard<std::mutex> lock(answer.mutex);
  answer.text = std::move(text);
  answer.done = true;
  answer.changed.notify_all();
}
void onNothing() { finish("success"); }
void onText(const char* text) { finish(std::string("success ") + text); }
// Flattens the object into one line that a test can compare: email, then item names, then the
// number of services, each left out when absent. A page of two entries gives "object Holiday
// photo1.jpg"; an empty page, or an object with none of these, gives plain "object".
void onObject(CLOUDLINK_Object o) {
  std::string text = "object";
  const char* email = CLOUDLINK_GetStringFromObject(o, "email");
  if (email && *email) text += std::string(" email=") + email;
  CLOUDLINK_Array items = CLOUDLINK_GetArrayFromObject(o, "items");
  if (items) {
    for (int32_t i = 0; i < CLOUDLINK_GetNumberOfArray(items); ++i)
      text += std::string(" ") + CLOUDLINK_GetStringFromObject(CLOUDLINK_GetObjectFromArray(items, i), "name");
  }
  CLOUDLINK_Array services = CLOUDLINK_GetArrayFromObject(o, "services");
  if (services) text += " services=" + std::to_string(CLOUDLINK_GetNumberOfArray(services));
  // Released only once everything needed has been copied into text, and before finish lets the
  // test thread go on.
  CLOUDLINK_ReleaseObject(o);
  finish(text);
}
// The reported value is ignored; only the number of reports counts.
void onProgress(int32_t) {
  std::lock_guard<std::mutex> lock(answer.mutex);
  ++answer.progress;
  answer.changed.notify_all();
}
void onError(int32_t code, const char* message) { finish("error " + std::to_string(code) + " " + message); }

// The success pointer is untyped because its signature depends on the request, so the compiler
// cannot check it. Requests that answer nothing need nothing(), those that answer a string text(),
// and those that answer an object object(); a wrong choice would be called with the wrong
// arguments.
CLOUDLINK_Callbacks with(void* success) { return {success, &onProgress, &onError}; }
CLOUDLINK_Callbacks nothing() { return with(reinterpret_cast<void*>(&onNothing)); }
CLOUDLINK_Callbacks text() { return with(reinterpret_cast<void*>(&onText)); }
CLOUDLINK_Callbacks object() { return with(reinterpret_cast<void*>(&onObject)); }

// Starts a request and waits for its one final answer and for the library to be idle.
// With `fresh` false it only waits for the answer of a request already started.
template <typename Start>
std::string ask(Start&& start, bool fresh = true) {
  // Cleared before the start, never after it: a fast answer may arrive while start() is still
  // running and would be wiped.
  if (fresh) {
    std::lock_guard<std::mutex> lock(answer.mutex);
    answer.done = false;
    answer.progress = 0;
  }
  // Called without the lock, since a callback that runs during the call takes the same mutex in
  // finish or onProgress.
  start();
  std::unique_lock<std::mutex> lock(answer.mutex);
  // The predicate also covers an answer that came before the wait began. After 60 seconds without
  // one the test goes on and gets "no answer" instead of hanging.
  answer.changed.wait_for(lock, std::chrono::seconds(60), [] { return answer.done; });
  // The answer can arrive while the job is still winding down, and the next request must not meet
  // it. The wait is bounded at 30000 rounds of a millisecond, and the lock is let go during each
  // sleep so that late callbacks can get in.
  for (int i = 0; i < 30000 && NimboAccessor::GetInstance().IsExecuting(); ++i) {
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    lock.lock();
  }
  return answer.done ? answer.text : "no answer";
}

// Shares one service process, one settings folder and one initialised library among its tests
// through static members. A test that changes the library's state, by a failed or cancelled
// initialisation or other settings, has to initialise it again before it ends, because SetUp does
// so just once.
class CloudJobsRoad : public ::testing::Test {
 protected:
  static inline fs::path root_;
  static inline std::string server_, service_, record_, work_;
  static inline testbed::services::ServiceProcess* process_ = nullptr;
  // Atomic because the pause hook that counts may run on another thread than the test that reads
  // it.
  static inline std::atomic<int> pauses_{0};
  // Both hooks are held by pointer so that they stay in force from the suite's set-up to its
  // tear-down; the library and libkelp each have their own pause to replace.
  static inline ScopedRetryPause* pause_ = nullptr;
  static inline libkelp::ScopedRetryPause* kelpPause_ = nullptr;
  static inline std::optional<testbed::services::TestAuthority> authority_;

  static void SetUpTestSuite() {
    // mkdtemp writes the final name over the X characters, so this has to be a modifiable array
    // and not a pointer to a literal.
    char name[] = "/tmp/cloudjobs-road-XXXXXX";
    root_ = ::mkdtemp(name);
    // Made before writeSettings runs, because opening an output file does not create missing
    // folders.
    fs::create_directories(root_ / "data" / "Orvane");
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("HOME", root_.c_str(), 1);
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    // Comes before the settings and the service: the first names its CA file, the second is
    // started with its certificate and key.
    authority_ = testbed::services::TestAuthority::make(root_, "cloud");
    ASSERT_TRUE(authority_);
    writeSettings();
    // The service is started with the paths of the deployment settings and the installation key,
    // but its port is known only once it runs. So the deployment is first sealed with a
    // placeholder address and sealed again below with the real one.
    writeDeployment("https://127.0.0.1:1");
    record_ = (root_ / "record.jsonl").string();
    process_ = new testbed::services::ServiceProcess;
    // Port 0 lets the system pick a free port, which readyLine then reports; parallel runs do not
    // collide.
    ASSERT_TRUE(process_->start(testbed::services::simservicesProgram(),
                                {"--port", "0", "--tls", authority_->certFile, authority_->keyFile, "--record", record_,
                                 "--account", libkelp::DeploymentSettingsPath(), libkelp::InstallationKeyPath()}));
    server_ = "https://127.0.0.1:" + process_->readyLine();
    service_ = server_ + "/cloud";
    writeDeployment(server_);
    // Download inherits this set-up and the static members, so the set-up runs again for that
    // suite with a new folder and a new service. Without clearing the flag, its first test would
    // skip the initialisation against them.
    initialized_ = false;
    work_ = (root_ / "work").string();
    fs::create_directories(work_);
    // No test waits on the clock: the pauses only count.
    pause_ = new ScopedRetryPause([](int32_t, const std::function<bool()>&) { ++pauses_; });
    kelpPause_ = new libkelp::ScopedRetryPause([](int32_t, const std::function<bool()>&) {});
  }
  static void TearDownTestSuite() {
    // The hooks go first, then the service, and last the folder that holds the service's record
    // and keys.
    delete pause_;
    delete kelpPause_;
    delete process_;
    fs::remove_all(root_);
  }
  // The layer's settings: the suite's CA, and the library's bounds when given.
  static void writeSettings(const json& bounds = nullptr) {
    // The file is replaced as a whole, so a call without bounds also takes away the bounds of an
    // earlier call; the hostile answer test ends that way.
    json settings = {{"caFile", authority_->caFile}};
    if (!bounds.is_null()) settings["http"] = {{"cloudlink", bounds}};
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // function returns.
    std::ofstream(root_ / "data" / "Orvane" / "platform.json") << settings.dump();
  }
  static void writeDeployment(const std::string& server) {
    ASSERT_TRUE(roadservices::sealDeployment(server, "cloud road realm", "cloud-road-registrar", "cloud road password"));
  }
  static std::string call(platform::http::Method method, const std::string& path, const std::string& body = {}) {
    return roadservices::call(server_, method, path, body);
  }
  static void mode(const json& m) { call(platform::http::Method::Post, "/cloud/mode", m.dump()); }
  // Also used to put the library back in its usual state. A test passes its own status interval to
  // stretch the upload polls, or its own service address to send the service requests to another
  // server.
  static std::string initialize(int32_t retryCount = 2, int32_t statusInterval = 1,
                                const std::string& service = service_) {
    CLOUDLINK_ConnectSetting setting{retryCount, 1, 5000, 0, "", statusInterval, work_.c_str(), 5, 3000};
    // Capturing by reference works because ask returns only after the answer or its time limit,
    // while setting is still alive in this frame.
    return ask([&] {
      CLOUDLINK_Initialize("road-app", "road-agent", "en", {server_.c_str(), server_.c_str(), service.c_str()},
                           &setting, nullptr, nothing());
    });
  }
  // Looks at the whole record of the suite, which earlier tests have added to. A test that checks
  // for new requests therefore takes a count beforehand and compares the difference.
  static size_t count(const std::string& path) { return recordedRequests(record_, path).size(); }
  // Posts NAME.png from a folder of its own to a service whose uploads are never done: the
  // answer, and the status polls the upload made.
  static std::pair<std::string, size_t> postNeverDone(const std::string& name) {
    const fs::path folder = root_ / name;
    fs::create_directories(folder);
    std::ofstream(folder / (name + ".png"), std::ios::binary) << std::string(3000, 's');
    mode({{"neverDone", true}});
    // Folder and file name are handed over separately, and the folder ends in a slash.
    const std::string dir = folder.string() + "/", file = name + ".png";
    // Taken before the upload starts, so that polls made by earlier uploads are not counted.
    const size_t before = count("/cloud/services/0001/status");
    std::string answer = ask([&] { CLOUDLINK_PostContent("0001", "root", file.c_str(), dir.c_str(), nothing()); });
    // ask returned with the library idle, so this upload sends no more polls when the second count
    // is taken.
    return {std::move(answer), count("/cloud/services/0001/status") - before};
  }
  // Starts an initialisation whose first account answer is held back `holdMs`; its answer is awaited with ask.
  static void startHeldInitialize(long holdMs) {
    // Queues one answer for the account service's next request. A hold the job never waits for can
    // leave things behind, so the tests that use this empty the queue afterwards.
    call(platform::http::Method::Post, "/account/mode", json{{"next", json::array({{{"holdMs", holdMs}}})}}.dump());
    CLOUDLINK_ConnectSetting setting{2, 1, 5000, 0, "", 1, work_.c_str(), 5, 3000};
    {
      // Done here instead of in ask, since the caller later uses ask with fresh false and that
      // leaves the flag alone.
      std::lock_guard<std::mutex> lock(answer.mutex);
      answer.done = false;
    }
    // Returns while the job is still running, which gives the caller time to cancel it.
    CLOUDLINK_Initialize("road-app", "road-agent", "en", {server_.c_str(), server_.c_str(), service_.c_str()},
                         &setting, nullptr, nothing());
  }

  void SetUp() override {
    // Comes before the initialisation, so that a mode left by the previous test, even a failed
    // one, cannot disturb it.
    mode({{"reset", true}});
    if (!initialized_) {
      ASSERT_EQ(initialize(), "success");
      initialized_ = true;
    }
    // Cleared last, so that pauses made during the initialisation are not counted for the test.
    pauses_ = 0;
  }
  static inline bool initialized_ = false;
};

TEST_F(CloudJobsRoad, FirstInitialisationRegistersTheDeviceAndTheNextOnlyGetsAToken) {
  // The suite's first Initialize registered the device (a challenge and the answer to it).
  const size_t registrations = count("/auth/oauth2/clients");
  EXPECT_GE(registrations, 1u);
  const size_t tokens = count("/auth/oauth2/access_token");
  // Uses the same work folder as the first initialisation, so the device is already known there:
  // the registrations stay as they were and exactly one more token is asked for.
  EXPECT_EQ(initialize(), "success");
  EXPECT_EQ(count("/auth/oauth2/clients"), registrations);
  EXPECT_EQ(count("/auth/oauth2/access_token"), tokens + 1);
  // The bearer of the service requests is the token the account service issued, and never logged.
  ASSERT_EQ(ask([] { CLOUDLINK_GetServiceList(object()); }), "object services=2");
  const auto lines = recordedRequests(record_, "/cloud/services");
  ASSERT_FALSE(lines.empty());
  const std::string bearer = recordedHeader(lines.back(), "Authorization");
  // "Bearer " has 7 characters, so a longer header means that a token really follows it.
  EXPECT_EQ(bearer.rfind("Bearer ", 0), 0u);
  EXPECT_GT(bearer.size(), 7u);
  // The language given to Initialize has to appear in the query of the service requests.
  EXPECT_NE(lines.back()["query"].dump().find("en"), std::string::npos) << lines.back()["query"].dump();
}

TEST_F(CloudJobsRoad, ARefusedRegistrationSaysWhyAndLeavesTheLibraryUninitialised) {
  // A work folder of its own, because with the suite's folder the library would find the device
  // registered and skip the step that is to be refused.
  const std::string other = (root_ / "work-refused").string();
  fs::create_directories(other);
  call(platform::http::Method::Post, "/account/mode",
       json{{"next", json::array({{{"status", 400}, {"body", R"({"error":"invalid_client","error_description":"no such app"})"}},
                                  {{"status", 400}, {"body", R"({"error":"invalid_client","error_description":"no such app"})"}}})}}
           .dump());
  CLOUDLINK_ConnectSetting setting{0, 1, 5000, 0, "", 1, other.c_str(), 5, 3000};
  const std::string got = ask([&] {
    CLOUDLINK_Initialize("road-app", "road-agent", "en", {server_.c_str(), server_.c_str(), service_.c_str()},
                         &setting, nullptr, nothing());
  });
  // Empties the queue of prepared answers, so that a refusal not yet used cannot hit the
  // initialisation at the end.
  call(platform::http::Method::Post, "/account/mode", json{{"next", json::array()}}.dump());
  EXPECT_EQ(got.rfind("error 1099 registerDevice error. code = ", 0), 0u) << got;
  // The refused attempt also ends the earlier successful initialisation: requests are turned down
  // until a new one succeeds.
  EXPECT_EQ(ask([] { CLOUDLINK_GetServiceList(object()); }), "error 1001 not initialized");
  // Needed for the tests that follow, since SetUp believes the library to be initialised already.
  ASSERT_EQ(initialize(), "success");
}

TEST_F(CloudJobsRoad, AuthorizationKeepsTheLocationAndThePickerAddress) {
  // The address to return to holds a question mark and an ampersand of its own. It must travel as
  // one parameter; if it were split at the ampersand, the "&y" would be missing from the location
  // that comes back.
  const std::string consent = ask([] { CLOUDLINK_Authorize("0001", "app://back?x=1&y", text()); });
  EXPECT_EQ(consent, "success " + service_ + "/consent?service=0001&back=app://back?x=1&y");
  // The picker address is learned from an authorization, and the one for service 0001 brought
  // none. The same request succeeds below, after the authorization of 000x.
  EXPECT_EQ(ask([] { CLOUDLINK_GetFilePicker("ignored", "50", text()); }), "error 1006 invalid pickerAPIUrl");
  mode({{"authorized", true}});
  // An account that is already linked is reported as an error, not as a success with an empty
  // location.
  EXPECT_EQ(ask([] { CLOUDLINK_Authorize("0001", "app://back", text()); }), "error 1005 Already authorized");
  mode({{"authorized", false}});
  EXPECT_EQ(ask([] { CLOUDLINK_Authorize("000x", "app://back", text()); }).rfind("success " + service_ + "/consent", 0), 0u);
  EXPECT_EQ(ask([] { CLOUDLINK_GetFilePicker("ignored", "50", text()); }), "success " + service_ + "/pick?max=50");
  const auto picks = recordedRequests(record_, "/cloud/picker");
  ASSERT_FALSE(picks.empty());
  EXPECT_NE(recordedHeader(picks.back(), "Authorization"), "");
}

// The token goes with a picker request only to the service's own host over https.
TEST_F(CloudJobsRoad, PickerAddressesElsewhereGetNoBearer) {
  const std::string port = server_.substr(server_.rfind(':') + 1);
  struct Case {
    std::string picker;
    bool bearer;
  } cases[] = {
      {service_ + "/picker", true},
      {service_ + "/picker?from=road", true},
      {"https://localhost:" + port + "/cloud/picker", false},
      {"http://127.0.0.1:" + port + "/cloud/picker", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picker);
    // Set before the authorization, because that is the step in which the library picks up the
    // picker address.
    mode({{"pickerUrl", c.picker}});
    ASSERT_EQ(ask([] { CLOUDLINK_Authorize("000x", "app://back", text()); }).rfind("success", 0), 0u);
    const size_t before = count("/cloud/picker");
    const std::string got = ask([] { CLOUDLINK_GetFilePicker("", "7", text()); });
    const auto picks = recordedRequests(record_, "/cloud/picker");
    if (c.picker.rfind("http:", 0) == 0) {
      // A plain-http request to a TLS port gets no answer; what matters is that no token went.
      if (picks.size() > before) {
        EXPECT_EQ(recordedHeader(picks.back(), "Authorization"), "");
      }
      continue;
    }
    ASSERT_EQ(picks.size(), before + 1) << got;
    // One comparison for both directions: the header must be there when the case expects a bearer
    // and missing when it does not.
    EXPECT_EQ(recordedHeader(picks.back(), "Authorization").empty(), !c.bearer);
    const std::string query = picks.back()["query"].dump();
    EXPECT_NE(query.find("maxItemCount"), std::string::npos) << query;
    // An address with a query of its own must keep it when the item count is added to it.
    if (c.picker.find('?') != std::string::npos) {
      EXPECT_NE(query.find("from"), std::string::npos) << query;
    }
  }
}

TEST_F(CloudJobsRoad, FolderPagesAndTheirFaults) {
  // The folder holds four entries, so with two to a page the third page is past the end. That
  // answers as an empty object, not as an error.
  EXPECT_EQ(ask([] { CLOUDLINK_GetContentsList("0001", "root", 1, 2, object()); }), "object Holiday photo1.jpg");
  EXPECT_EQ(ask([] { CLOUDLINK_GetContentsList("0001", "root", 2, 2, object()); }), "object photo2.jpg photo3.jpg");
  EXPECT_EQ(ask([] { CLOUDLINK_GetContentsList("0001", "root", 3, 2, object()); }), "object");
  // The ampersand and the space belong to the folder's name and must reach the service as part of
  // it, which then answers that there is no such folder.
  EXPECT_EQ(ask([] { CLOUDLINK_GetContentsList("0001", "no&such root", 1, 2, object()); }), "error 404 Http Status Error");
  // The service's own codes are turned into the library's: 2401 into 1401 here and 2403 into 1402
  // below.
  mode({{"code", 2401}});
  EXPECT_EQ(ask([] { CLOUDLINK_GetContentsList("0001", "root", 1, 2, object()); }), "error 1401 Authorize Required.");
  mode({{"code", 2403}});
  EXPECT_EQ(ask([] { CLOUDLINK_GetContentsList("0001", "root", 1, 2, object()); }), "error 1402 Resource Permission Denied.");
  // retryCount 2: two service errors are retried, three are not.
  mode({{"serviceErrors", 2}});
  EXPECT_EQ(ask([] { CLOUDLINK_GetContentsList("0001", "root", 1, 1, object()); }), "object Holiday");
  // One pause for each of the two retries; SetUp had set the counter to zero.
  EXPECT_EQ(pauses_.load(), 2);
  // The first attempt and both retries fail, so the third error uses up the count and the request
  // ends with the service's status 500.
  mode({{"serviceErrors", 3}});
  EXPECT_EQ(ask([] { CLOUDLINK_GetContentsList("0001", "root", 1, 1, object()); }), "error 500 Send Request Retry times over.");
  mode({{"portal", true}});
  EXPECT_EQ(ask([] { CLOUDLINK_GetContentsList("0001", "root", 1, 1, object()); }).rfind("error 1098 ", 0), 0u);
}

TEST_F(CloudJobsRoad, UserAndLogout) {
  EXPECT_EQ(ask([] { CLOUDLINK_GetUserId("0001", object()); }), "object email=road.user@example.test");
  // The same user sent in chunks, without a length announced beforehand, has to read the same.
  mode({{"chunkedUser", true}});
  EXPECT_EQ(ask([] { CLOUDLINK_GetUserId("0001", object()); }), "object email=road.user@example.test");
  mode({{"chunkedUser", false}, {"portal", true}});
  // A captive portal's page is no answer of the service.
  EXPECT_EQ(ask([] { CLOUDLINK_GetUserId("0001", object()); }).rfind("error 1098 ", 0), 0u);
  mode({{"portal", false}});
  EXPECT_EQ(ask([] { CLOUDLINK_Logout("0001", object()); }), "object");
  // Logging out where the service says authorization is required still counts as logged out, while
  // the same code makes a folder listing fail with 1401.
  mode({{"code", 2401}});
  EXPECT_EQ(ask([] { CLOUDLINK_Logout("0001", object()); }), "object");
}

class Download : public CloudJobsRoad {
 protected:
  // Built anew for each test, after the suite's set-up has filled root_.
  std::string out_ = (root_ / "photo.jpg").string();
  std::string get(const char* entry) {
    return ask([&] { CLOUDLINK_GetContent("0001", entry, out_.c_str(), nothing()); });
  }
  // Nothing beside the final name: no temporary file is left behind.
  size_t leftovers() const {
    size_t n = 0;
    // Temporary files carry the final name plus a dot and a suffix. The dot in the prefix keeps
    // the finished photo.jpg itself out of the count.
    for (const auto& e : fs::directory_iterator(root_))
      if (e.path().filename().string().rfind("photo.jpg.", 0) == 0) ++n;
    return n;
  }
};

TEST_F(Download, APhotoArrivesWholeUnderItsName) {
  // Had the download written over the old file without cutting it, the end of these 100000
  // characters would remain behind the photo and the comparison below would fail.
  std::ofstream(out_) << std::string(100000, 'x');  // longer than the photo
  EXPECT_EQ(get("p2"), "success");
  EXPECT_EQ(fileprobe::readAll(out_), call(platform::http::Method::Get, "/cloud/bytes/p2"));
  EXPECT_EQ(leftovers(), 0u);
  // Not ready twice, then the address: two pauses and two extra progress reports.
  mode({{"accepted", 2}});
  EXPECT_EQ(get("p1"), "success");
  EXPECT_EQ(pauses_.load(), 2);
  EXPECT_EQ(fileprobe::readAll(out_), call(platform::http::Method::Get, "/cloud/bytes/p1"));
  // Three answers of "not ready" use up the first attempt and the two retries, so the status 202
  // itself becomes the error.
  mode({{"accepted", 3}});
  EXPECT_EQ(get("p1"), "error 202 Send Get Request with Proxy Retry times over.");
}

TEST_F(Download, FailuresLeaveNothingUnderTheFinalName) {
  const std::string port = server_.substr(server_.rfind(':') + 1);
  // Covers a transfer that breaks off, addresses refused before anything is fetched, and, in the
  // last row, an address that is accepted but answers 404.
  struct Case {
    json mode;
    std::string expected;
  } cases[] = {
      {{{"cutBody", true}}, "error 1099 Network error at Continue."},
      {{{"downloadUrl", "file:///etc/passwd"}}, "error 1099 Download address refused"},
      {{{"downloadUrl", "ftp://127.0.0.1:" + port + "/cloud/data/p1"}}, "error 1099 Download address refused"},
      {{{"downloadUrl", "http://127.0.0.1:" + port + "/cloud/data/p1"}}, "error 1099 Download address refused"},
      {{{"downloadUrl", "gopher://127.0.0.1/"}}, "error 1099 Download address refused"},
      {{{"downloadUrl", service_ + "/data/nothing"}}, "error 404 Http Status Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode.dump());
    // Removed first, so that a file found afterwards can only come from this download.
    fs::remove(out_);
    mode(c.mode);
    EXPECT_EQ(get("p3"), c.expected);
    EXPECT_FALSE(fs::exists(out_));
    EXPECT_EQ(leftovers(), 0u);
    // Clears the mode between cases; otherwise a cut body from one row could still be in force for
    // the next.
    mode({{"reset", true}});
  }
}

// The disk fills just as the last buffered bytes go out: the download is
// answered as failed and leaves no file. A file size limit stands in for the
// full disk; every whole 4 KB block of the photo fits under it, the tail does not.
TEST_F(Download, AFullDiskLeavesNoFile) {
  fs::remove(out_);
  const size_t size = call(platform::http::Method::Get, "/cloud/bytes/p5").size();
  // With a size that is a multiple of 4096 the limit below would equal the whole photo and nothing
  // would fail.
  ASSERT_GT(size % 4096, 0u);
  // By default this signal ends the process when a write passes the limit. Ignored, it lets the
  // write return an error that the library has to handle.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  // Rounds down to whole blocks: a photo of 10000 bytes would get a limit of 8192, leaving its
  // last 1808 bytes without room. Only the soft limit changes, so it can be raised again
  // afterwards.
  small.rlim_cur = size / 4096 * 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string got = get("p5");
  // The limit holds for every file the process writes, so it is lifted before any check can report
  // something.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(got, "error 1099 Network error at Continue.");
  EXPECT_FALSE(fs::exists(out_));
  EXPECT_EQ(leftovers(), 0u);
  // The same download without the limit shows that the failure left nothing behind that stands in
  // the way of the next one.
  EXPECT_EQ(get("p5"), "success");
  EXPECT_EQ(fileprobe::readAll(out_).size(), size);
}

TEST_F(Download, ACancelBetweenThePartsLeavesNoFile) {
  fs::remove(out_);
  mode({{"slowData", true}});
  {
    // The request is started outside ask, so the state that ask would clear is cleared here.
    std::lock_guard<std::mutex> lock(answer.mutex);
    answer.done = false;
    answer.progress = 0;
  }
  CLOUDLINK_GetContent("0001", "p5", out_.c_str(), nothing());
  {
    // Once the data flows (progress beyond the first report), cancel.
    std::unique_lock<std::mutex> lock(answer.mutex);
    // Also ends on a final answer, so a download that fails early does not hold the test for the
    // full 30 seconds.
    answer.changed.wait_for(lock, std::chrono::seconds(30), [] { return answer.progress >= 3 || answer.done; });
  }
  // Called after the lock has been released, because the final callback needs the mutex.
  CLOUDLINK_Cancel();
  // Starts nothing and clears nothing: the answer to the cancel may already be there, and a fresh
  // ask would erase it and then wait in vain.
  EXPECT_EQ(ask([] {}, false), "error 1003 File Download Canceled");
  EXPECT_FALSE(fs::exists(out_));
  EXPECT_EQ(leftovers(), 0u);
}

TEST_F(CloudJobsRoad, ACancelledInitialisationLeavesTheLibraryUninitialised) {
  // The token answer is held back so that the cancel lands while the job runs.
  startHeldInitialize(300);
  CLOUDLINK_Cancel();
  EXPECT_EQ(ask([] {}, false), "error 1003 Job was Cancelled.");
  // Drops the held answer in case the cancel came before the job asked for it; the next
  // initialisation would otherwise receive it.
  call(platform::http::Method::Post, "/account/mode", json{{"next", json::array()}}.dump());
  EXPECT_EQ(ask([] { CLOUDLINK_GetServiceList(object()); }), "error 1001 not initialized");
  EXPECT_EQ(initialize(), "success");
}

// The cancel reaches the account exchange itself: the job ends while the
// service still holds its answer, registers nothing, and the library answers on.
TEST_F(CloudJobsRoad, ACancelEndsTheAccountExchangeInProgress) {
  // Asks the account service how many answers it is holding back at this moment.
  const auto account = [] { return json::parse(call(platform::http::Method::Get, "/account/clients")); };
  // An answer held for an earlier test may still be counted, so the checks below look for one more
  // than this and not for exactly one.
  const int heldBefore = account()["holding"].get<int>();
  const size_t registrations = count("/auth/oauth2/clients");
  const size_t tokens = count("/auth/oauth2/access_token");
  // Ten seconds is far longer than a prompt cancel takes, so the hold is still on when the job has
  // ended.
  startHeldInitialize(10000);
  // Once the service holds the token request, the caller gives up.
  for (int i = 0; i < 30000 && account()["holding"].get<int>() == heldBefore; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(account()["holding"].get<int>(), heldBefore + 1);
  CLOUDLINK_Cancel();
  EXPECT_EQ(ask([] {}, false), "error 1003 Job was Cancelled.");
  EXPECT_EQ(account()["holding"].get<int>(), heldBefore + 1) << "the job waited for the held answer";
  // Exactly one token request: the cancelled exchange was not tried again.
  EXPECT_EQ(count("/auth/oauth2/access_token"), tokens + 1);
  EXPECT_EQ(count("/auth/oauth2/clients"), registrations);
  call(platform::http::Method::Post, "/account/mode", json{{"next", json::array()}}.dump());
  EXPECT_EQ(ask([] { CLOUDLINK_GetServiceList(object()); }), "error 1001 not initialized");
  EXPECT_EQ(initialize(), "success");
}

// The addresses the caller opens for the user: only https (http only from an http service).
TEST_F(CloudJobsRoad, ConsentAndTermsAddressesAreHandedOnOnlyWhenSafe) {
  const std::string port = server_.substr(server_.rfind(':') + 1);
  struct Case {
    std::string address;
    bool kept;
  } cases[] = {
      {"https://consent.test/grant?x=1", true},
      {"file:///etc/passwd", false},
      {"http://127.0.0.1:" + port + "/cloud/consent", false},
      {"javascript:alert(1)", false},
      {"/cloud/consent", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // One address is used in all three places, so each case checks the consent location and both
    // terms addresses by the same rule.
    mode({{"consentUrl", c.address}, {"eula", c.address}, {"pp", c.address}});
    EXPECT_EQ(ask([] { CLOUDLINK_Authorize("0001", "app://back", text()); }),
              c.kept ? "success " + c.address : "error 1099 get redirect url failed.");
    // The callback below has to convert to a plain function pointer and so cannot capture
    // anything; a static variable is how it hands its result out.
    static std::string terms;
    // Cleared for each case, so that a callback that never runs cannot pass with the previous
    // case's text.
    terms.clear();
    const std::string listed = ask([] {
      CLOUDLINK_GetServiceList(with(reinterpret_cast<void*>(+[](CLOUDLINK_Object o) {
        CLOUDLINK_Object t = CLOUDLINK_GetObjectFromObject(o, "terms");
        // Copied into the string before the object is released on the next line.
        terms = std::string(CLOUDLINK_GetStringFromObject(t, "eula")) + " " + CLOUDLINK_GetStringFromObject(t, "pp");
        CLOUDLINK_ReleaseObject(o);
        finish("object");
      })));
    });
    EXPECT_EQ(listed, "object");
    // A refused address arrives as an empty string while the listing itself succeeds, so only the
    // space between the two is left.
    EXPECT_EQ(terms, c.kept ? c.address + " " + c.address : " ");
  }
}

TEST_F(CloudJobsRoad, UploadIsListedAndANewFolderToo) {
  const fs::path folder = root_ / "up";
  fs::create_directories(folder);
  std::string bytes(5000, '\0');
  // As 7 and 256 share no factor, the bytes 0, 7, 14 and so on run through all 256 values, among
  // them zeros and line breaks, as a real picture might.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  std::ofstream(folder / "beach.jpg", std::ios::binary) << bytes;
  const std::string dir = folder.string() + "/";
  EXPECT_EQ(ask([&] { CLOUDLINK_PostContent("0001", "holiday", "beach.jpg", dir.c_str(), nothing()); }), "success");
  EXPECT_EQ(ask([] { CLOUDLINK_GetContentsList("0001", "holiday", 1, 10, object()); }),
            "object photo4.jpg photo5.jpg beach.jpg");
  const auto puts = recordedRequests(record_, "/cloud/upload/job1");
  ASSERT_EQ(puts.size(), 1u);
  // The type follows from the file's .jpg ending; the request names none.
  EXPECT_EQ(recordedHeader(puts[0], "Content-Type"), "image/jpeg");
  // The bytes go to the upload address without the token, even though it is on the service's own
  // host here.
  EXPECT_EQ(recordedHeader(puts[0], "Authorization"), "");
  // A file that cannot be opened ends the job with an error of its own.
  EXPECT_EQ(ask([] { CLOUDLINK_PostContent("0001", "holiday", "absent.jpg", "/nowhere/", nothing()); }),
            "error 1000 Upload file open error");

  // The quotation marks have to be escaped on the way to the service; the listing below shows the
  // name coming back unchanged.
  EXPECT_EQ(ask([] { CLOUDLINK_MakeFolder("0001", "root", "Say \"cheese\"", nothing()); }), "success");
  EXPECT_EQ(ask([] { CLOUDLINK_GetContentsList("0001", "root", 1, 10, object()); }),
            "object Say \"cheese\" Holiday photo1.jpg photo2.jpg photo3.jpg");
}

TEST_F(CloudJobsRoad, AnUploadThatNeverFinishesEndsAndTheLibraryAnswersOn) {
  const auto [answer, polls] = postNeverDone("slow");
  EXPECT_EQ(answer, "error 1004 Upload status not done in time");
  // The job gives up after its full number of polls, neither sooner nor later. The suite's pause
  // hook makes this quick.
  EXPECT_EQ(polls, static_cast<size_t>(kMaxStatusPolls));
  EXPECT_EQ(ask([] { CLOUDLINK_GetServiceList(object()); }), "object services=2");
}

TEST_F(CloudJobsRoad, AnUploadStatusLongerThanItsTimeLimitEndsBeforeThePollCount) {
  // Status polls 100 s apart: the time limit passes long before the poll count.
  constexpr int32_t kInterval = 100 * 1000;
  // Checked at compile time: if the constants changed so that the poll count ran out first, this
  // test would no longer exercise the time limit.
  static_assert(kMaxStatusWaitMs / kInterval + 2 < kMaxStatusPolls);
  platform::client::JumpingWaitClock clock(1000);
  const platform::client::ScopedWaitClock scopedClock(clock);
  // Takes the place of the suite's counting hook while this test runs. Each pause moves the clock
  // forward by the time asked for, so minutes of polling pass without real waiting.
  const ScopedRetryPause pausesMoveTheClock([&](int32_t ms, const std::function<bool()>&) { clock.advance(ms); });
  ASSERT_EQ(initialize(2, kInterval), "success");
  const auto [answer, polls] = postNeverDone("timed");
  // Puts back the usual interval for the tests that follow.
  ASSERT_EQ(initialize(), "success");
  EXPECT_EQ(answer, "error 1004 Upload status not done in time");
  // Polls at 0, 1, 2 ... intervals: the last is the first past the limit.
  EXPECT_EQ(polls, static_cast<size_t>(kMaxStatusWaitMs / kInterval + 2));
}

// A server that cuts, inflates or trickles its answers: each request ends in
// an error within the library's bounds, with little memory and no file, and
// the next request is served.
TEST_F(Download, HostileAnswersEndInErrorsWithinTheirBounds) {
  using Clock = std::chrono::steady_clock;
  testbed::services::ServiceProcess hostile;
  ASSERT_TRUE(hostile.start(testbed::services::hostilehttpProgram(),
                            {"--port", "0", "--tls", authority_->certFile, authority_->keyFile}));
  const std::string rough = "https://127.0.0.1:" + hostile.readyLine();
  // Small bounds so that each hostile answer meets one quickly: half a second and 1 MiB for texts,
  // 0.8 seconds and 4 MiB for files. The 8 MB file and the 64 MB service list below are therefore
  // too large.
  writeSettings({{"deadlineMs", 500}, {"fileDeadlineMs", 800}, {"lowSpeedBytes", 4000}, {"lowSpeedWindowMs", 300},
                 {"maxTextBytes", 1 << 20}, {"maxFileBytes", 4 << 20}});
  const testbed::services::HeapWatch heap;
  // Runs a request and checks that it ends within five seconds, well above the bounds just set but
  // short enough to expose one that does not hold.
  auto timed = [](auto&& request, const std::string& name) {
    const auto start = Clock::now();
    std::string got = request();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << name;
    // A failure here must not print a whole hostile answer.
    return got.substr(0, 200);
  };
  struct Case {
    const char* name;
    std::string path;
    std::string answer;
  } downloads[] = {
      {"headers cut", "/cut-headers", "error 1099 Send Request Failed"},
      {"a gzip bomb past the file cap", "/gzip-bomb/mb=1024", "error 1099 Network error at Continue."},
      {"a body below its length", "/short/length=100000/sent=1000", "error 1099 Network error at Continue."},
      {"chunks never ended", "/chunked-open", "error 1099 Network error at Continue."},
      {"a body trickled", "/trickle/ms=20", "error 1099 Network error at Continue."},
      {"a huge body past the file cap", "/huge/mb=8", "error 1099 Network error at Continue."},
  };
  for (const Case& c : downloads) {
    fs::remove(out_);
    // Only the download address leads to the hostile server; the request that hands it out is
    // still answered by the normal service.
    mode({{"downloadUrl", rough + c.path}});
    EXPECT_EQ(timed([&] { return get("p3"); }, c.name), c.answer) << c.name;
    EXPECT_FALSE(fs::exists(out_)) << c.name;
    EXPECT_EQ(leftovers(), 0u) << c.name;
  }
  // Takes away the last hostile download address before the text requests and the final good
  // download.
  mode({{"reset", true}});
  struct TextCase {
    const char* name;
    std::string service;
    void (*request)();
    std::string answer;
  } texts[] = {
      {"a service list with its headers cut", rough + "/cut-headers", [] { CLOUDLINK_GetServiceList(object()); },
       "error 1099 Send Request Failed"},
      {"a user with its headers cut", rough + "/cut-headers", [] { CLOUDLINK_GetUserId("0001", object()); },
       "error 1099 Send Request Failed"},
      {"a huge service list", rough + "/huge/mb=64", [] { CLOUDLINK_GetServiceList(object()); },
       "error 1099 Data Download Error"},
      {"a service list trickled", rough + "/trickle/ms=20", [] { CLOUDLINK_GetServiceList(object()); },
       "error 1099 Data Download Error"},
      {"a logout trickled in its headers", rough + "/trickle/ms=20/where=headers",
       [] { CLOUDLINK_Logout("0001", object()); }, "error 1004 Send Request Timeout"},
  };
  for (const TextCase& c : texts) {
    // The service address is set at initialisation. The account addresses still point to the
    // normal server, so this succeeds and only the request after it meets the hostile answer.
    ASSERT_EQ(initialize(2, 1, c.service), "success") << c.name;
    EXPECT_EQ(timed([&] { return ask(c.request); }, c.name), c.answer) << c.name;
  }
  // The limit is 100 MiB for the whole run, a fraction of the 1024 MB that the gzip answer unfolds
  // to, so no answer may be gathered whole before its size is checked.
  EXPECT_LT(heap.peakGrowth(), 100u << 20);
  // Written without bounds, which restores the library's own before it is initialised again.
  writeSettings();
  // The library serves the next requests as before.
  ASSERT_EQ(initialize(), "success");
  EXPECT_EQ(ask([] { CLOUDLINK_GetServiceList(object()); }), "object services=2");
  EXPECT_EQ(get("p2"), "success");
}

// A token that holds a line break would put lines of its own, and a second
// request, on the service's connection; one of other bytes is no token
// either. Such a token, as the account service might hand it out, is never
// sent, and nothing reaches the service.
TEST_F(CloudJobsRoad, ATokenThatIsNoTokenIsNeverSent) {
  const size_t lists = count("/cloud/services");
  // The second token is given its length of 6 because it holds a zero byte, at which a plain
  // literal would end after "tok". The others hold a space, a quotation mark, an equals sign at
  // the start, or nothing at all.
  const std::vector<std::string> tokens = {"tok\r\nContent-Length: 0\r\n\r\nGET /smuggled HTTP/1.1\r\nHost: x\r\n\r\n",
                                           std::string("tok\0en", 6), "tok en", "tok\"en", "=tok", ""};
  for (const std::string& token : tokens) {
    // Puts the token straight into the library's state, in place of the one the last
    // initialisation obtained.
    NimboAccessor::GetInstance().SetAccessToken(token);
    EXPECT_EQ(ask([] { CLOUDLINK_GetServiceList(object()); }), "error 1099 Send Request Failed") << token;
  }
  EXPECT_EQ(count("/smuggled"), 0u);
  // Neither the smuggled path nor the real one was requested, so the refusal came before anything
  // was sent.
  EXPECT_EQ(count("/cloud/services"), lists);
  // The counterpart: punctuation that a bearer token may contain, with equals signs only at the
  // end, goes through.
  NimboAccessor::GetInstance().SetAccessToken("abc-._~+/123==");
  EXPECT_EQ(ask([] { CLOUDLINK_GetServiceList(object()); }), "object services=2");
  // Replaces the made-up token with one issued by the account service for the tests that follow.
  ASSERT_EQ(initialize(), "success");
  EXPECT_EQ(ask([] { CLOUDLINK_GetServiceList(object()); }), "object services=2");
}

// Checks the two address rules directly, without the fixture, since they need neither a service
// nor an initialised library.
TEST(CloudAddresses, HandedOutAddressesAndTheBearer) {
  struct Case {
    const char* service;
    const char* address;
    bool allowed;
    bool bearer;
  } cases[] = {
      {"https://svc.test/cloud", "https://svc.test/cloud/data/1", true, true},
      {"https://svc.test/cloud", "https://cdn.test/data/1", true, false},
      {"https://svc.test/cloud", "https://svc.test:8443/data/1", true, false},
      {"https://svc.test/cloud", "http://svc.test/data/1", false, false},
      {"http://svc.test/cloud", "http://svc.test/data/1", true, true},
      {"http://svc.test/cloud", "http://other.test/data/1", true, false},
      {"https://svc.test/cloud", "file:///etc/passwd", false, false},
      {"https://svc.test/cloud", "ftp://svc.test/x", false, false},
      {"https://svc.test/cloud", "//svc.test/x", false, false},
      {"https://svc.test/cloud", "", false, false},
      {"https://svc.test/cloud", "javascript:alert(1)", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.service) + " -> " + c.address);
    EXPECT_EQ(HandedOutAddressAllowed(c.service, c.address), c.allowed);
    EXPECT_EQ(BearerAllowedFor(c.service, c.address), c.bearer);
  }
}

}  // namespace
