// The printer command path end to end: jobs made for the simulated consumer
// printer, printed as raw spooler documents, delivered to its port and taken
// apart by it; the spooler's faults; the printer's reading of bad streams.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "ImagingFixtures.h"
#include "PkcallSupport.h"
#include "PrinterChannelSupport.h"
#include "platform/crypto/Digest.h"
#include "platform/spooler/SpoolJobs.h"
#include "platform/win32/WinSpool.h"
#include "printkit/host/Win32APIWrapper.h"
#include "printkit/jobs/JobPrintPaths.h"
#include "printkit/jobs/PrintJobManager.h"
#include "printkit/jobs/RawPrint.h"
#include "printkit/printer/device/PrinterDevice.h"
#include "printkit/printer/registry/PrinterManager.h"
#include "printkit/sdk/KrelController.h"
#include "printkit/vesk/Vesk.h"
#include "testbed/printer/RawJobParser.h"

using namespace orvane::sdk::rendering;
using Json = nlohmann::json;
namespace w32 = ::platform::win32;

namespace {

std::string idOf(const std::string& name) { return platform::crypto::md5Hex(name); }
std::string arg(const std::string& name) { return Json{{"printerId", idOf(name)}}.dump(); }
// The two flags place a part in a split print: true and false open the document, false twice
// continues it, false and true end it. Both true, the default, print the job as a document of its
// own.
std::string jobArg(const std::string& id, bool start = true, bool end = true) {
  return Json{{"jobId", id}, {"startJob", start}, {"endJob", end}}.dump();
}

// Lists the command names in the order the printer took them, which is what the tests compare.
std::vector<std::string> operations(const Json& record) {
  std::vector<std::string> ops;
  for (const Json& c : record["commands"]) ops.push_back(c["operation"]);
  return ops;
}

// Where a print waits, on its own thread, until the test lets it go on. The
// waits are bounded only so that a failing test ends.
class Gate {
 public:
  // On the printing thread.
  void hold() {
    // The wait gives the mutex up while it sleeps, so the test's thread can call reached(),
    // passed() and open() meanwhile. Because the flag is tested first, an open() that came before
    // hold() is not missed.
    std::unique_lock lock(mutex_);
    reached_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, kBound, [&] { return open_; });
    // Set however the wait ended, by open() or by the bound. passed() therefore tells of a print
    // that went on too early only if it is asked before open().
    passed_ = true;
  }
  // Waits for the print to arrive and gives false after ten seconds, when it never came to this
  // point.
  bool reached() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kBound, [&] { return reached_; });
  }
  // Whether the print went on before it was let go (it waited out the bound).
  bool passed() {
    std::lock_guard lock(mutex_);
    return passed_;
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  static constexpr std::chrono::seconds kBound{10};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false, open_ = false, passed_ = false;
};

// Each test starts with a running simulated printer, three photos, the printer registered and its
// capability read. Jobs are made from the device, printed through the job manager, and judged by
// the printer's own record and the spooler's list.
class RawPrint : public sdktest::PrinterChannelTest {
 protected:
  void SetUp() override {
    PrinterChannelTest::SetUp();
    // The printer has to run before the capability is asked further down, since that answer is
    // read from it over its socket.
    startPrinter();
    // Widths of 48, 56 and 64 make three different files, so a page that is swapped or sent twice
    // shows when the bytes are compared.
    for (int i = 1; i <= 3; ++i) {
      photos.push_back(base / ("p" + std::to_string(i) + ".jpg"));
      sdktest::writeFile(photos.back(), imagingfixtures::jpeg(40 + 8 * i, 30, {}, imagingfixtures::gradientOf(48, 30)));
    }
    std::vector<std::string> out;
    manager.StartDiscovery(0, out);
    ASSERT_EQ(Json::parse(manager.AddPrinter(arg(kPrinter)))["result"], "true");
    // The device belongs to the manager. It is valid until the printer list is read again, which
    // replaces the objects.
    device = manager.FindPrinterDevice(idOf(kPrinter), false);
    ASSERT_NE(device, nullptr);
    // Discovery keeps a consumer printer for its driver binding; here it is
    // the protocol printer that the simulated one is.
    device->driverProcess = false;
    const std::string capability = manager.GetCapability(arg(kPrinter), "en", false);
    ASSERT_EQ(Json::parse(capability)["result"], "true") << capability;
  }
  void TearDown() override {
    // The faults are set for the process, not for one test. Clearing them here keeps a test that
    // stopped at a failed check from breaking the ones after it.
    w32::setSpoolFaults({});
    PrinterChannelTest::TearDown();
  }

  void startPrinter(testbed::printer::FaultModes faults = {}) {
    // The new printer listens at the same socket path, so the old one has to let go of it first.
    if (printer) printer->stop();
    printer = std::make_unique<testbed::printer::SimulatedPrinter>(sdktest::loadModel("consumer"), faults);
    printer->setRecordFolder(base / "printed");
    std::string error;
    ASSERT_TRUE(printer->start(platform::spooler::printerSocketPath(kPrinter), error)) << error;
  }

  // Gives an empty id when the job was refused, after noting the failure. Callers go on with it
  // and fail at the print.
  std::string create(const std::vector<std::string>& paths) {
    const Json a = Json::parse(jobs.CreateImgJob(device, paths));
    EXPECT_EQ(a["result"], "true") << a.dump();
    return a.value("jobId", "");
  }
  Json record(size_t n = 0) const {
    const auto folders = printer->jobRecords();
    // A record that is missing gives a null value rather than an exception, so a caller can check
    // for it and the test's message stays readable.
    if (n >= folders.size()) return Json();
    return Json::parse(sdktest::readFile(folders[n] + "/record.json"));
  }
  std::string page(size_t job, const std::string& name) const {
    return sdktest::readFile(printer->jobRecords().at(job) + "/" + name);
  }

  printer::CPrinterManager manager;
  jobs::CJobPrintPaths paths;
  // Built on a reference to the paths above, which must therefore be declared first: members are
  // made in order and destroyed in reverse.
  jobs::CPrintJobManager jobs{paths};
  printer::CPrinterDevice* device = nullptr;
  std::vector<std::string> photos;
};

}  // namespace

TEST_F(RawPrint, ThreePhotosReachThePrinterAsOneJobWithEachPageAsSent) {
  const std::string id = create(photos);
  jobs::CPrintJob* job = jobs.FindJob(std::stoi(id));
  ASSERT_NE(job, nullptr);
  // Read before the print, because a complete print destroys its job and the pointer is worth
  // nothing afterwards.
  const bool nextPage = job->nextPageSupport != 0;
  const Json answer = Json::parse(jobs.ExecutePrint(Json{{"jobId", id}}.dump(), "en"));
  // totalPage is 1 for three photos, and 2 in the test below that prints them with two copies: it
  // follows the copies, not the images. The extra parentheses keep the commas in the braces from
  // splitting the macro's arguments.
  EXPECT_EQ(answer, (Json{{"result", "true"}, {"jobId", id}, {"totalPage", 1}, {"printingPage", 1},
                          {"isFinished", "true"}, {"jobStatusId", "2"}, {"jobStatus", "16_1_printing"},
                          {"printerStatusId", ""}, {"printerStatus", ""}, {"supportCode", ""},
                          {"jobProgress", ""}, {"lang", "en"}}));
  EXPECT_FALSE(jobs::RawDocumentOpen());
  EXPECT_EQ(jobs.JobCount(), 0u);

  const Json r = record();
  EXPECT_EQ(r["result"], "printed") << r["error"];
  // Builds the expected order from what the model supports. With a next-page command it is
  // StartJob, SetConfiguration, then SetPageConfiguration and SendData twice, the last SendData
  // without one, and EndJob. A job configuration is accepted in second place but not demanded.
  std::vector<std::string> expected = {"StartJob"};
  const std::vector<std::string> ops = operations(r);
  if (ops.size() > 1 && ops[1] == "SetJobConfiguration") expected.push_back("SetJobConfiguration");
  expected.push_back("SetConfiguration");
  for (int i = 0; i < 3; ++i) {
    if (nextPage && i < 2) expected.push_back("SetPageConfiguration");
    expected.push_back("SendData");
  }
  expected.push_back("EndJob");
  EXPECT_EQ(ops, expected);
  ASSERT_EQ(r["pages"].size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(page(0, r["pages"][i]), sdktest::readFile(photos[i])) << i;

  const auto spooled = platform::spooler::listSpoolJobs();
  ASSERT_EQ(spooled.size(), 1u);
  EXPECT_EQ(spooled[0].status, "completed");
  EXPECT_EQ(spooled[0].pages, 3u);
  // The document takes its name from the first photo, without folder and extension, when the
  // request gives no job name.
  EXPECT_EQ(spooled[0].document, "p1");
  EXPECT_EQ(spooled[0].datatype, "RAW");
  // The spooled data is removed once the printer has taken it, while the entry in the list stays.
  EXPECT_FALSE(sdktest::exists(platform::spooler::spoolDataPath(spooled[0].id)));
}

TEST_F(RawPrint, AJobPrintsWhatItWasMadeFromAfterThePrinterListIsRebuilt) {
  const std::string id = create(photos);
  // The list is read again from the registry: every printer object it held is gone.
  ASSERT_EQ(Json::parse(manager.GetRegisteredPrinterList())["result"], "true");
  // The pointer refers to a destroyed object by now. The print below must manage with what the job
  // copied when it was made.
  device = nullptr;
  EXPECT_EQ(Json::parse(jobs.ExecutePrint(Json{{"jobId", id}}.dump(), "en"))["result"], "true");
  const Json r = record();
  EXPECT_EQ(r["result"], "printed") << r["error"];
  ASSERT_EQ(r["pages"].size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(page(0, r["pages"][i]), sdktest::readFile(photos[i])) << i;
}

TEST_F(RawPrint, ACancelFromAnotherThreadStopsAJobBetweenItsPages) {
  const std::string id = create(photos);
  const std::string cancel = Json{{"jobId", id}}.dump();
  // A cancel request is accepted only for a job that is being printed, so the test has to wait for
  // the first page before it tries again.
  EXPECT_FALSE(jobs.RequestCancel(cancel)) << "not printing yet";
  Gate afterFirstPage;
  int pages = 0;
  // The hook runs on the printing thread at the end of a page. It stops the print after page 1,
  // the moment between two pages at which a cancel has to be noticed.
  api->onEndPage = [&] {
    if (++pages == 1) afterFirstPage.hold();
  };
  std::string answer;
  // ExecutePrint comes back only when the print is over, so it needs a thread of its own for the
  // test to cancel it meanwhile.
  std::thread printing([&] { answer = jobs.ExecutePrint(cancel, "en"); });
  ASSERT_TRUE(afterFirstPage.reached());
  // Asked while the print still stands at the gate. With the gate opened first, the second page
  // could begin before the cancel arrives and the page count would depend on timing.
  EXPECT_TRUE(jobs.RequestCancel(cancel));
  afterFirstPage.open();
  printing.join();
  // The hook refers to local variables of this test, so it is taken out before they go.
  api->onEndPage = nullptr;

  const Json a = Json::parse(answer);
  // A cancelled print is answered like one that failed to start, with 2008 and the job's id. The
  // log line checked below is what names the cancel.
  EXPECT_EQ(a["code"], 2008) << answer;
  EXPECT_EQ(a["jobId"], id);
  EXPECT_EQ(pages, 1) << "no page after the cancel";
  EXPECT_FALSE(jobs::RawDocumentOpen());
  EXPECT_EQ(platform::spooler::listSpoolJobs().back().status, "aborted");
  EXPECT_TRUE(printer->jobRecords().empty()) << "nothing of it reached the printer";
  EXPECT_NE(logged().find("CPrintJob::StartPrint : cancelPrint"), std::string::npos);
  // Cancelling once more, after the print has ended, still succeeds and leaves no job behind.
  EXPECT_EQ(jobs.CancelPrint(cancel), R"({"result":"true"})");
  EXPECT_EQ(jobs.JobCount(), 0u);
  EXPECT_FALSE(jobs.RequestCancel("not json"));
}

TEST_F(RawPrint, CopiesAreCollatedAndTheDuplexFillerStaysOutOfTheJob) {
  // Set before the job is made, since a job prints from the settings it was made with.
  device->imgSetting.copies = 2;
  const std::string id = create(photos);
  ASSERT_EQ(Json::parse(jobs.ExecutePrint(Json{{"jobId", id}}.dump(), "en"))["totalPage"], 2);
  const Json r = record();
  ASSERT_EQ(r["pages"].size(), 6u) << r["error"];
  // Collated means whole sets: i % 3 runs 0, 1, 2, 0, 1, 2, so photo 1 comes again only after
  // photo 3.
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(page(0, r["pages"][i]), sdktest::readFile(photos[i % 3])) << i;
  // nextpage before every page but the last
  std::vector<std::string> ops = operations(r);
  // base() of a reverse iterator points one past the element found, hence the last - 1. With the
  // last SendData at index 12 base() stands at 13, and the result is 12.
  const size_t lastData = std::find(ops.rbegin(), ops.rend(), "SendData").base() - ops.begin() - 1;
  EXPECT_NE(ops[lastData - 1], "SetPageConfiguration");
  // 2 copies of 3 photos are 6 pages, and all but the last are announced, which makes 5.
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "SetPageConfiguration"), 5);

  device->imgSetting.copies = 1;
  device->imgSetting.duplex = 2;
  const std::string part = create(photos);
  // The pointer can be kept across both prints: the first leaves its document open and the second
  // only ends it, and neither destroys the job.
  jobs::CPrintJob* job = jobs.FindJob(std::stoi(part));
  ASSERT_EQ(Json::parse(jobs.ExecutePrint(jobArg(part, true, false), "en"))["result"], "true");
  // For two-sided printing the three pages are filled up to four. The filler is taken out again
  // after the print, or the second print would start from four images and add to them.
  EXPECT_EQ(job->imagePaths.size(), 3u);
  // The same job once more, as the last part: it gets its filler again, and only that.
  ASSERT_EQ(Json::parse(jobs.ExecutePrint(jobArg(part, false, true), "en"))["result"], "true");
  EXPECT_EQ(job->imagePaths.size(), 3u);
  const auto spooled = platform::spooler::listSpoolJobs();
  ASSERT_EQ(spooled.size(), 2u);
  EXPECT_EQ(spooled[1].pages, 8u) << "two parts of three pages and their empty fourth";
  // The spooler counted 2 * 4 = 8 pages, but the fillers carry no data, so the printer got 2 * 3 =
  // 6.
  EXPECT_EQ(record(1)["pages"].size(), 6u);
}

TEST_F(RawPrint, ASplitPrintIsOneDocumentAndACancelAbortsIt) {
  // A split print is made of three separate jobs whose pages share one spooler document. The flags
  // given to ExecutePrint, not the jobs, decide where that document begins and ends.
  const std::string a = create({photos[0]}), b = create({photos[1]}), c = create({photos[2]});
  // The part that opens the document reports page 1, the later parts 0.
  EXPECT_EQ(Json::parse(jobs.ExecutePrint(jobArg(a, true, false), "en"))["printingPage"], 1);
  EXPECT_TRUE(jobs::RawDocumentOpen());
  EXPECT_EQ(Json::parse(jobs.ExecutePrint(jobArg(b, false, false), "en"))["printingPage"], 0);
  EXPECT_EQ(Json::parse(jobs.ExecutePrint(jobArg(c, false, true), "en"))["printingPage"], 0);
  EXPECT_FALSE(jobs::RawDocumentOpen());
  const Json r = record();
  EXPECT_EQ(r["result"], "printed") << r["error"];
  const std::vector<std::string> ops = operations(r);
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "StartJob"), 1);
  // There is one StartJob for the document but a SetConfiguration from each of the three parts, so
  // parts may differ in their settings.
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "SetConfiguration"), 3);
  ASSERT_EQ(r["pages"].size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(page(0, r["pages"][i]), sdktest::readFile(photos[i]));
  // The first two parts are gone at this point without a request to destroy them, which leaves the
  // last.
  EXPECT_EQ(jobs.JobCount(), 1u) << "the last part stays until it is destroyed";
  EXPECT_EQ(jobs.DestroyJob(Json{{"jobId", c}}.dump()), R"({"result":"true"})");

  // A/B/C again, cancelled at B: the document is given up, nothing is left open.
  const std::string a2 = create({photos[0]}), b2 = create({photos[1]}), c2 = create({photos[2]});
  jobs.ExecutePrint(jobArg(a2, true, false), "en");
  jobs.ExecutePrint(jobArg(b2, false, false), "en");
  // Cancelling the part printed last gives up the whole document, the pages of the part before it
  // included.
  EXPECT_EQ(jobs.CancelPrint(Json{{"jobId", b2}}.dump()), R"({"result":"true"})");
  EXPECT_FALSE(jobs::RawDocumentOpen());
  EXPECT_EQ(platform::spooler::listSpoolJobs().back().status, "aborted");
  // The one record is from the finished print above. An aborted document is not delivered, not
  // even in part.
  EXPECT_EQ(printer->jobRecords().size(), 1u) << "nothing of the cancelled print reached the printer";
  EXPECT_TRUE(jobs.PendingJobIds().empty());
  // The third job was made before the cancel, but its flags only continue and end a document. With
  // none open it fails and does not start one.
  EXPECT_EQ(Json::parse(jobs.ExecutePrint(jobArg(c2, false, true), "en"))["code"], 2008) << "no document to end";

  // A new print while a split print is unfinished gives the old one up first.
  const std::string d = create({photos[0]}), e = create({photos[1]});
  jobs.ExecutePrint(jobArg(d, true, false), "en");
  // A true startJob while the document of the job before is open aborts that one. In the spooler's
  // list the aborted document is the last but one and the new one the last.
  EXPECT_EQ(Json::parse(jobs.ExecutePrint(jobArg(e, true, true), "en"))["result"], "true");
  const auto spooled = platform::spooler::listSpoolJobs();
  ASSERT_GE(spooled.size(), 2u);
  EXPECT_EQ(spooled[spooled.size() - 2].status, "aborted");
  EXPECT_EQ(spooled.back().status, "completed");
  EXPECT_FALSE(jobs::RawDocumentOpen());
}

// Names longer than the StartJob command carries are sent cut at its limit,
// never inside a character, and the print goes on.
TEST_F(RawPrint, LongJobNamesAreCutAtTheCommandsLimits) {
  const std::string e = "\xC3\xA9";  // two bytes
  // The first two cases stand on either side of the job name's limit of 255 bytes: 254 and a
  // two-byte letter would be 256, so the letter goes whole, while 253 and the letter are 255 and
  // fit. The user name ends at 128 in the same way, and 127 plus two bytes are cut back to 127.
  const struct {
    const char* key;
    const char* element;
    std::string given;
    std::string sent;
  } cases[] = {
      {"jobName", "jobname", std::string(254, 'j') + e + "tail", std::string(254, 'j')},
      {"jobName", "jobname", std::string(253, 'j') + e + "tail", std::string(253, 'j') + e},
      {"userName", "username", std::string(127, 'u') + e + e, std::string(127, 'u')},
      {"userName", "username", std::string(300, 'u'), std::string(128, 'u')},
      {"computerName", "computername", std::string(63, 'c') + e, std::string(63, 'c')},
  };
  // One job is printed per case, so this index moves along with the printer's records.
  size_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " of " + std::to_string(c.given.size()) + " bytes");
    const std::string id = create({photos[0]});
    const Json a = Json::parse(jobs.ExecutePrint(Json{{"jobId", id}, {c.key, c.given}}.dump(), "en"));
    EXPECT_EQ(a["result"], "true") << a.dump();
    const Json r = record(n++);
    ASSERT_FALSE(r.is_null());
    const std::string start = r["commands"][0]["command"];
    // The name is taken from the raw command, between the opening of its CDATA section and the
    // first "]]>" after it, and so compared as the bytes that were sent.
    const std::string open = std::string("<oxel:") + c.element + "><![CDATA[";
    const size_t at = start.find(open);
    ASSERT_NE(at, std::string::npos) << start;
    const size_t from = at + open.size();
    EXPECT_EQ(start.substr(from, start.find("]]>", from) - from), c.sent);
  }
}

TEST_F(RawPrint, SpoolerFaultsAnswerTheFailureBodyAndLeaveNoDocument) {
  struct Case {
    const char* name;
    w32::SpoolFaults faults;
    const char* status;  // the spooler job's, "" when none was started
    const char* logged;
  };
  // Starts from no faults and lets the case set one, so that each row fails for a single reason.
  const auto with = [](std::function<void(w32::SpoolFaults&)> set) {
    w32::SpoolFaults f;
    set(f);
    return f;
  };
  // The point at which a fault strikes decides the status. Without a started document there is no
  // spooler job. 100 bytes end within the StartJob command, 6000 within page data, and both abort
  // the job. If only the close fails, the document has already been ended and counts as completed.
  const Case cases[] = {
      {"offline", with([](auto& f) { f.offline = true; }), "", "StartDocPrinter error"},
      {"start refused", with([](auto& f) { f.refuseStart = true; }), "", "StartDocPrinter error"},
      {"page refused", with([](auto& f) { f.refusePage = true; }), "aborted", "StartPagePrinter error"},
      {"write fails in a command", with([](auto& f) { f.failWriteAfter = 100; }), "aborted",
       "StartJob Command WritePrinter error"},
      {"write fails in page data", with([](auto& f) { f.failWriteAfter = 6000; }), "aborted",
       "PrintData WritePrinter error"},
      {"short write", with([](auto& f) { f.shortWriteAfter = 6000; }), "aborted", "PrintData WritePrinter error"},
      {"disk full", with([](auto& f) { f.diskBytes = 4000; }), "aborted", "WritePrinter error"},
      {"end page fails", with([](auto& f) { f.failEndPage = true; }), "aborted", "EndPagePrinter error"},
      {"end document fails", with([](auto& f) { f.failEndDoc = true; }), "aborted", "EndDocPrinter error"},
      {"close fails", with([](auto& f) { f.failClose = true; }), "completed", "ClosePrinter error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = platform::spooler::listSpoolJobs().size();
    const std::string id = create(photos);
    // Set after the job is made and cleared straight after the print, so that just the print meets
    // the fault and the checks read a working spooler.
    w32::setSpoolFaults(c.faults);
    const Json a = Json::parse(jobs.ExecutePrint(Json{{"jobId", id}}.dump(), "de"));
    w32::setSpoolFaults({});
    EXPECT_EQ(a["result"], "false");
    EXPECT_EQ(a["code"], 2008);
    EXPECT_EQ(a["message"], "Start print error");
    EXPECT_EQ(a["jobId"], id);
    EXPECT_EQ(a["isFinished"], "");
    EXPECT_EQ(a["totalPage"], "");
    EXPECT_EQ(a["lang"], "de");
    EXPECT_FALSE(jobs::RawDocumentOpen());
    const auto spooled = platform::spooler::listSpoolJobs();
    // No status is expected where the document could not be started, and then the list must not
    // have grown.
    if (*c.status == '\0') {
      EXPECT_EQ(spooled.size(), before);
    } else {
      ASSERT_EQ(spooled.size(), before + 1);
      EXPECT_EQ(spooled.back().status, c.status);
    }
    // logged() also empties the log, so each case finds the lines of its own print and not those
    // of the case before.
    EXPECT_NE(logged().find(c.logged), std::string::npos);
  }
  // Nothing but the completed one reached the printer, and it printed whole.
  ASSERT_EQ(printer->jobRecords().size(), 1u);
  EXPECT_EQ(record()["result"], "printed");
}

// The spooler delivers the job while it ends the document: what the printer
// made of it is the answer of the print.
TEST_F(RawPrint, AJobThePrinterRefusesAnswersTheFailureBody) {
  struct Case {
    const char* fault;
    const char* result;
    size_t pages;
  };
  // A printer that is busy or out of paper takes no page. The one that cancels has one page in its
  // record before it gives up.
  for (const Case& c : {Case{"busy", "busy", 0}, Case{"paper-out", "paper out", 0}, Case{"cancel-job", "cancelled", 1}}) {
    SCOPED_TRACE(c.fault);
    testbed::printer::FaultModes faults;
    ASSERT_TRUE(faults.parse(c.fault));
    startPrinter(faults);
    // Counted after the printer was started anew, as the record folder is the same for all three
    // cases.
    const size_t before = printer->jobRecords().size();
    const std::string id = create(photos);
    const Json answer = Json::parse(jobs.ExecutePrint(Json{{"jobId", id}}.dump(), "en"));
    EXPECT_EQ(answer, (Json{{"result", "false"}, {"jobId", id}, {"totalPage", ""}, {"printingPage", ""},
                            {"isFinished", ""}, {"jobStatusId", ""}, {"jobStatus", ""}, {"printerStatusId", ""},
                            {"printerStatus", ""}, {"supportCode", ""}, {"jobProgress", ""}, {"lang", "en"},
                            {"code", 2008}, {"message", "Start print error"}}));
    EXPECT_FALSE(jobs::RawDocumentOpen());
    // The refusal shows up at EndDocPrinter, because that call delivers the job. The pages had
    // been spooled without an error.
    EXPECT_NE(logged().find("CPrintJob::StartPrint : EndDocPrinter error"), std::string::npos);
    const auto spooled = platform::spooler::listSpoolJobs();
    ASSERT_FALSE(spooled.empty());
    // A job that the printer refused ends as "error", unlike one that was given up before
    // delivery, which is "aborted".
    EXPECT_EQ(spooled.back().status, "error");
    EXPECT_FALSE(sdktest::exists(platform::spooler::spoolDataPath(spooled.back().id)))
        << "the refused job's data goes with the job";
    ASSERT_EQ(printer->jobRecords().size(), before + 1);
    const Json r = Json::parse(sdktest::readFile(printer->jobRecords().back() + "/record.json"));
    EXPECT_EQ(r["result"], c.result);
    EXPECT_EQ(r["pages"].size(), c.pages);
  }
}

// A photo file may carry more after its image (an editor's trailer, a second
// picture); the printer takes the JPEG image only.
TEST_F(RawPrint, APageIsItsJpegImageWithoutWhatFollowsIt) {
  imagingfixtures::JpegOptions thumbnailed;
  thumbnailed.thumbnail = imagingfixtures::jpeg(8, 8);
  // The thumbnail is a whole JPEG inside the header of the photo, with an end marker of its own.
  // Taking the first end marker for the end of the page would cut this image short.
  const std::string plain = sdktest::readFile(photos[0]), withThumbnail = imagingfixtures::jpeg(48, 30, thumbnailed);
  const std::vector<std::string> images = {plain, withThumbnail, plain};
  // Plain text, a second end marker and a whole second picture. The last two would mislead a
  // search for the last end marker in the file.
  const std::vector<std::string> after = {"trailer of an editor", "\xFF\xD9", thumbnailed.thumbnail};
  std::vector<std::string> files;
  for (size_t i = 0; i < images.size(); ++i) {
    files.push_back(base / ("extra" + std::to_string(i) + ".jpg"));
    sdktest::writeFile(files.back(), images[i] + after[i]);
  }
  const std::string id = create(files);
  const Json answer = Json::parse(jobs.ExecutePrint(Json{{"jobId", id}}.dump(), "en"));
  EXPECT_EQ(answer["result"], "true") << answer.dump();
  const Json r = record();
  EXPECT_EQ(r["result"], "printed") << r["error"];
  ASSERT_EQ(r["pages"].size(), images.size());
  // Compared with == inside EXPECT_TRUE, so that a failure does not print the bytes of two images.
  for (size_t i = 0; i < images.size(); ++i) EXPECT_TRUE(page(0, r["pages"][i]) == images[i]) << i;
  std::vector<uint64_t> sizes;
  for (const Json& c : r["commands"])
    if (c["operation"] == "SendData") sizes.push_back(c["dataSize"]);
  // The size announced in SendData has to be that of the image, not of the file, since the printer
  // reads exactly that many bytes as page data.
  EXPECT_EQ(sizes, (std::vector<uint64_t>{plain.size(), withThumbnail.size(), plain.size()}));
}

// Without a host's own calls the pages go from file to job file in the
// kernel; a host that replaced the calls sees every page byte pass through
// its ReadFile and WritePrinter, and both print the same.
TEST_F(RawPrint, AHostsOwnCallsSeeThePagesPass) {
  struct Counting : wrapper::CWin32APIWrapper {
    uint64_t read = 0, writtenTotal = 0;
    w32::BOOL ReadFile(w32::HANDLE file, w32::LPVOID buffer, w32::DWORD size, w32::LPDWORD done,
                       w32::LPOVERLAPPED overlapped) override {
      const w32::BOOL ok = CWin32APIWrapper::ReadFile(file, buffer, size, done, overlapped);
      // Adds what was really read and not what was asked for, so the last, shorter read of a file
      // counts right.
      read += *done;
      return ok;
    }
    w32::BOOL WritePrinter(w32::HANDLE printer, w32::LPVOID buffer, w32::DWORD size, w32::LPDWORD done) override {
      const w32::BOOL ok = CWin32APIWrapper::WritePrinter(printer, buffer, size, done);
      writtenTotal += *done;
      return ok;
    }
  };
  uint64_t pageBytes = 0;
  for (const std::string& photo : photos) pageBytes += sdktest::readFile(photo).size();
  std::vector<std::string> printed;
  // The host's turn comes second because its wrapper takes the place of the installed one and is
  // destroyed at the end of the turn, with nothing put back.
  for (const bool host : {false, true}) {
    SCOPED_TRACE(host ? "the host's calls" : "the SDK's own");
    auto* counting = host ? new Counting : nullptr;
    if (counting) wrapper::CWin32APIWrapper::setInstance(counting);
    const std::string id = create(photos);
    const Json answer = Json::parse(jobs.ExecutePrint(Json{{"jobId", id}}.dump(), "en"));
    EXPECT_EQ(answer["result"], "true") << answer.dump();
    if (counting) {
      // Exactly the size of the three files: each byte passes ReadFile once, and the look at the
      // images when the job is made does not go through it.
      EXPECT_EQ(counting->read, pageBytes);
      EXPECT_GT(counting->writtenTotal, pageBytes);  // the commands and the pages
      wrapper::CWin32APIWrapper::destroyInstance();
    }
    // Three pages are added per turn, so the division gives the turn's record: 0 / 3 = 0 in the
    // first and 3 / 3 = 1 in the second. Within a turn, sizes 0 to 2 and 3 to 5 give the same two
    // numbers.
    const Json r = record(printed.size() / photos.size());
    EXPECT_EQ(r["result"], "printed") << r["error"];
    ASSERT_EQ(r["pages"].size(), photos.size());
    for (size_t i = 0; i < photos.size(); ++i) {
      printed.push_back(page(printed.size() / photos.size(), r["pages"][i]));
      EXPECT_TRUE(printed.back() == sdktest::readFile(photos[i])) << i;
    }
  }
}

TEST_F(RawPrint, PrintImagesThatAreNotJpegDataNeverReachTheSpooler) {
  imagingfixtures::JpegOptions thumbnailed;
  thumbnailed.thumbnail = imagingfixtures::jpeg(8, 8);
  const std::string withThumbnail = imagingfixtures::jpeg(48, 30, thumbnailed);
  sdktest::writeFile(base / "notes.jpg", "not an image");
  // Cut short, the second in its image's data after the thumbnail ended.
  sdktest::writeFile(base / "cut.jpg", sdktest::readFile(photos[0]).substr(0, 300));
  sdktest::writeFile(base / "cut-thumbnail.jpg", withThumbnail.substr(0, withThumbnail.size() - 40));
  // A folder whose name ends like a photo's: the path exists, so the check has to look at more
  // than that.
  std::filesystem::create_directories(base / "folder.jpg");
  for (const std::string& bad :
       {base / "none.jpg", base / "folder.jpg", base / "notes.jpg", base / "cut.jpg", base / "cut-thumbnail.jpg"})
    EXPECT_EQ(Json::parse(jobs.CreateImgJob(device, {photos[0], bad}))["code"], 2002) << bad;
  // A page that stops being one whole JPEG image after the job was made.
  const std::string id = create({photos[0], photos[1]});
  // The file is good when the job is made and cut to 300 bytes before the print. Only a second
  // look at print time can notice it.
  sdktest::writeFile(photos[1], sdktest::readFile(photos[1]).substr(0, 300));
  EXPECT_EQ(Json::parse(jobs.ExecutePrint(Json{{"jobId", id}}.dump(), "en"))["code"], 2008);
  // The first photo of that job is still good, yet there is no spooler job. The images are all
  // checked before the document is started.
  EXPECT_TRUE(platform::spooler::listSpoolJobs().empty());
  EXPECT_NE(logged().find("print image is not JPEG data"), std::string::npos);
}

TEST(RawPrintModel, TheModelCodeOfTheDriverFiles) {
  struct Case {
    std::u16string config;
    std::u16string dependent;  // NUL-separated, ends with an empty name
    bool found;
    std::string code;
    bool old;
  };
  using namespace std::string_literals;
  // The s suffix keeps the NULs inside the names; without it the text would end at the first. The
  // code is the last two letters before the extension of the driver file, as in DOVADCT giving CT.
  // For UNIDRVUI.DLL it comes from the first .cab among the dependent files, ORVNKA.cab giving KA.
  // In the last row the list starts with an empty name and so ends there.
  const Case cases[] = {
      {u"C:/drv/DOVADCT.DLL", u"\0"s, true, "CT", true},
      {u"C:/drv/DOVADCU.DLL", u"\0"s, true, "CU", false},
      {u"C:/drv/DOVADCX.DLL", u"\0"s, true, "CX", true},
      {u"C:/drv/DOVADDJ.DLL", u"\0"s, true, "DJ", true},
      {u"/x/QVMXUIXY.DLL", u"\0"s, true, "XY", false},
      {u"/x/UNIDRVUI.DLL", u"/x/UNIRES.DLL\0/x/ORVNKA.cab\0/x/OTHERZZ.CAB\0\0"s, true, "KA", false},
      {u"/x/UNIDRVUI.DLL", u"\0/x/.CAB\0/x/README\0\0"s, false, "", false},
  };
  for (const Case& c : cases) {
    std::string code;
    EXPECT_EQ(jobs::ModelCodeOfDriver(c.config, c.dependent.c_str(), code), c.found) << code;
    // With no code found there is nothing to compare, neither the letters nor whether the model is
    // an old one.
    if (!c.found) continue;
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(jobs::IsOldModelCode(code), c.old) << code;
  }
  // 461 is 12 * 36 + 29, with A counted as 10, C as 12 and T as 29. In the second pair 35 is the
  // value of Z alone, so a digit in first place adds nothing.
  EXPECT_EQ(jobs::DecodeLetterPairCode("CT"), 461);
  EXPECT_EQ(jobs::DecodeLetterPairCode("9Z"), 35);
}

// ---- the simulated printer's reading of a raw stream

namespace {

// Calls one of the command makers with a buffer large enough for the commands here and returns as
// many bytes as it reports, so the text does not depend on a closing NUL.
template <typename Make>
std::string command(Make make) {
  std::array<char, 2048> out{};
  int32_t n = 0;
  EXPECT_EQ(make(out.data(), &n), VESK_OK);
  return std::string(out.data(), static_cast<size_t>(n));
}

// The builders here use the same job id by default, so what they make fits together as one job.
std::string startJob(const char* id = "00000001") {
  VESK_STARTJOB_PARAM p{};
  p.version = 2;
  VESK_InitStartJobParam(&p);
  p.jobID = id;
  p.bidi = "0";
  p.servicetype = 0;
  return command([&](char* o, int32_t* n) { return VESK_MakeCommand_StartJob(&p, o, nullptr, n); });
}
// Makes the announcement alone, without the data. A case can thus promise a size it does not keep,
// or name another job.
std::string sendData(int32_t size, const char* id = "00000001") {
  VESK_SENDDATA_PARAM p{1, id, 3, size, -1, -1};
  return command([&](char* o, int32_t* n) { return VESK_MakeCommand_SendData(&p, o, nullptr, n); });
}
std::string pageConfig() {
  VESK_PAGECONFIG_PARAM p{1, "00000001", 1, 0};
  return command([&](char* o, int32_t* n) { return VESK_MakeCommand_SetPageConfiguration(&p, o, nullptr, n); });
}
std::string endJob() {
  VESK_ENDJOB_PARAM p{1, 0, "00000001", -1};
  return command([&](char* o, int32_t* n) { return VESK_MakeCommand_EndJob(&p, o, nullptr, n); });
}
// 17 bytes with the right start and end and no picture between them. The parser looks at the two
// ends of a page, so this passes as one.
const std::string kJpeg = "\xFF\xD8\xFF\xE0 jpeg body \xFF\xD9";
std::string page(const std::string& data = kJpeg) { return sendData(static_cast<int32_t>(data.size())) + data; }

}  // namespace

TEST(SimulatedPrinterStream, AcceptsTheCommandOrderAndRefusesBadStreams) {
  // The smallest complete stream with more than one page. Other cases take it whole or leave out,
  // repeat or spoil a piece of it.
  const std::string good = startJob() + pageConfig() + page() + page() + endJob();
  struct Case {
    const char* name;
    std::string stream;
    const char* error;  // "" for a stream that prints
  };
  // Each text names the first thing wrong in its stream, since the parser stops there. In "short
  // data" 100 bytes are announced and 17 follow. "endless command" shows that the parser gives up
  // on a command without an end instead of collecting it for ever. A job without pages is
  // accepted.
  const Case cases[] = {
      {"good", good, ""},
      {"no pages", startJob() + endJob(), ""},
      {"empty", "", "no StartJob"},
      {"no StartJob", page() + endJob(), "SendData before StartJob"},
      {"StartJob twice", startJob() + startJob() + endJob(), "StartJob inside a job"},
      {"no EndJob", startJob() + page(), "no EndJob"},
      {"after EndJob", good + page(), "data after EndJob"},
      {"another job", startJob() + sendData(4, "00000002") + "\xFF\xD8\xFF\xD9" + endJob(), "SendData of another job"},
      {"short data", startJob() + sendData(100) + kJpeg, "page data ends early"},
      {"not JPEG", startJob() + page("GIF89a....") + endJob(), "page 1 does not start as JPEG data"},
      {"cut JPEG", startJob() + page("\xFF\xD8\xFF\xE0 cut") + endJob(), "page 1 does not end as JPEG data"},
      {"no data", startJob() + sendData(0) + endJob(), "SendData of no data"},
      {"garbage", "hello</cmd>", "bytes that are no command"},
      {"endless command", startJob() + "<?xml " + std::string(70000, 'x'), "a command without its end"},
      {"torn command", startJob() + endJob().substr(0, 40), "a command ends early"},
  };
  using testbed::printer::RawJobParser;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole pages handed over, or each page's bytes as they come: the same verdicts and pages.
    for (const bool streamed : {false, true})
      for (size_t piece : {c.stream.size() + 1, size_t{1}, size_t{7}}) {
        SCOPED_TRACE(streamed ? "streamed" : "whole pages");
        // Pages handed over whole, pages begun and pages ended. They are set to zero for each run,
        // as each run has a parser of its own.
        int32_t sunk = 0, begun = 0, ended = 0;
        std::string streaming;
        // Both ways of reading end here. The comparison also proves that a refused page is not
        // handed over: the GIF and the cut JPEG would differ from the good data.
        const auto sink = [&](int32_t, const std::string& data) {
          ++sunk;
          EXPECT_EQ(data, kJpeg);
        };
        RawJobParser parser = streamed ? RawJobParser(RawJobParser::PageStream{
                                             [&](int32_t page, uint64_t size) {
                                               // Pages are numbered from 1 without a gap, and the
                                               // size is known before the first byte arrives.
                                               EXPECT_EQ(page, ++begun);
                                               EXPECT_GT(size, 0u);
                                               streaming.clear();
                                             },
                                             [&](const char* data, size_t size) { streaming.append(data, size); },
                                             [&](int32_t page, bool whole) {
                                               EXPECT_EQ(page, begun);
                                               ++ended;
                                               // A page that broke off is ended too, with whole
                                               // false, and must not count as one that was
                                               // received.
                                               if (whole) sink(page, streaming);
                                             }})
                                       : RawJobParser(sink);
        bool ok = true;
        // The pieces are the whole stream, single bytes and seven bytes, so commands, markers and
        // page data are torn at each possible place. Feeding stops at the first refusal, and
        // finish() is asked only when the whole stream was taken, because it judges what is still
        // missing at the end.
        for (size_t at = 0; ok && at < c.stream.size(); at += piece)
          ok = parser.feed(c.stream.data() + at, std::min(piece, c.stream.size() - at));
        ok = ok && parser.finish();
        EXPECT_EQ(ok, *c.error == '\0') << parser.error();
        EXPECT_EQ(parser.error(), c.error);
        // The count is compared only for a stream that prints. In a refused one, pages before the
        // fault may have been handed over already.
        if (ok) {
          EXPECT_EQ(sunk, parser.pages());
        }
        // Every page begun is ended once, whole or given up.
        if (streamed) {
          EXPECT_EQ(ended, begun);
        }
      }
  }
}

// ---- the print road as a user runs it with pkcall

namespace {

// A printer that speaks the command protocol: its driver gives the SDK no
// binding, so it prints raw. Discovery keeps such a printer only when it is
// of a large-format model; this one is registered from an earlier session.
class RawPrintFromAShell : public sdktest::PrinterTest {
 protected:
  RawPrintFromAShell() : PrinterTest(testbed::SpoolerFixture::Mode::Copy) {}
  void SetUp() override {
    PrinterTest::SetUp();
    spooler.editPrinters([](Json& doc) {
      // The driver is put together from the large-format model's files with a configFile named
      // libNONE.so, which keeps the SDK from binding to it.
      doc["drivers"]["Orvane PX-110 Series"] = {{"manufacturer", "Orvane"},
                                                {"configFile", "drivers/LFP9000/libNONE.so"},
                                                {"driverPath", "drivers/LFP9000/ORVXDRV.DLL"},
                                                {"dataFile", "drivers/LFP9000/ORVX.DAT"},
                                                {"dependentFiles", {"drivers/LFP9000/ORVXDA.CAB"}},
                                                {"model", "drivers/LFP9000/model.json"}};
      doc["printers"].push_back({{"name", kName}, {"portName", "USB010"}, {"driverName", "Orvane PX-110 Series"}});
    });
    // Written before an SDK process starts, so it reads as the registry of an earlier session. The
    // list gives the printer's id the number 1, and the file with that number holds its data.
    const std::string folder = base / "sdk/settings/printer";
    std::filesystem::create_directories(folder);
    sdktest::writeFile(folder + "/printer_list.json", Json{{idOf(kName), "1"}}.dump());
    Json unset = Json::array();
    for (int i = 0; i < 25; ++i) unset.push_back(i == 11 ? 0 : -1);
    sdktest::writeFile(folder + "/common_printer_1.json",
                       Json{{"OSVersion", ""}, {"connectType", 1}, {"deviceCategory", 1}, {"deviceID", ""},
                            {"docSetting", unset}, {"imgSetting", unset}, {"ipAddress", ""}, {"macAddress", ""},
                            {"modelName", "Orvane PX-110 Series"}, {"pdrID", ""}, {"portName", "USB010"},
                            {"printerModelName", kName}, {"printerNameOfDriver", kName}}
                           .dump());
    // The consumer model listens under this printer's name, so the spooler's raw jobs for the
    // printer come to it.
    printer = std::make_unique<testbed::printer::SimulatedPrinter>(sdktest::loadModel("consumer"),
                                                                   testbed::printer::FaultModes{});
    printer->setRecordFolder(base / "printed");
    std::string error;
    ASSERT_TRUE(printer->start(platform::spooler::printerSocketPath(kName), error)) << error;
    for (int i = 1; i <= 3; ++i) {
      photos.push_back(base / ("p" + std::to_string(i) + ".jpg"));
      sdktest::writeFile(photos.back(), imagingfixtures::jpeg(32 * i, 24, {}, imagingfixtures::gradientOf(32 * i, 24)));
    }
  }
  void TearDown() override {
    // The printer is stopped before the base class takes the spooler fixture's surroundings down.
    // It can be missing if the set-up broke off early.
    if (printer) printer->stop();
    PrinterTest::TearDown();
  }

  static constexpr const char* kName = "Orvane PX-110";
  std::unique_ptr<testbed::printer::SimulatedPrinter> printer;
  std::vector<std::string> photos;
};

}  // namespace

TEST_F(RawPrintFromAShell, ThreePhotosPrintedThroughPkcall) {
  const std::string id = Json{{"printerId", idOf(kName)}}.dump();
  // The job id "1" can be written down in advance, since the numbering starts again in each new
  // process and this is its first job.
  const std::vector<std::string> lines = sdktest::pkcall(
      {"initSdk", Json{{"basePath", base / "sdk"}}.dump(), "getRegisteredPrinterList", "getCapability", id,
       "createImgJob", Json{{"printerId", idOf(kName)}, {"printImage", photos}}.dump(), "executePrint",
       R"({"jobId":"1"})", "checkJobStatus", R"({"jobId":"1"})", "destroyJob", R"({"jobId":"1"})", "termSDK"});
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(Json::parse(lines[2])["result"], "true") << lines[2];
  EXPECT_EQ(lines[3], R"({"jobId":"1","result":"true"})");
  const Json answer = Json::parse(lines[4]);
  EXPECT_EQ(answer["result"], "true") << lines[4];
  EXPECT_EQ(answer["totalPage"], 1);
  EXPECT_EQ(answer["printingPage"], 1);
  EXPECT_EQ(answer["isFinished"], "true");
  // The job is already gone when its status is asked. The request answers success all the same, so
  // it cannot be used to find out whether a job exists.
  EXPECT_EQ(lines[5], R"({"result":"true"})");
  EXPECT_EQ(Json::parse(lines[6])["code"], 2017) << "a complete print is destroyed at once";

  ASSERT_EQ(printer->jobRecords().size(), 1u);
  const std::string folder = printer->jobRecords()[0];
  const Json r = Json::parse(sdktest::readFile(folder + "/record.json"));
  EXPECT_EQ(r["result"], "printed") << r["error"];
  const std::vector<std::string> ops = operations(r);
  // StartJob, SetConfiguration, three SendData and EndJob are the least such a job has. Job and
  // page configurations may come on top.
  ASSERT_GE(ops.size(), 6u);
  EXPECT_EQ(ops.front(), "StartJob");
  EXPECT_EQ(ops.back(), "EndJob");
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "SendData"), 3);
  ASSERT_EQ(r["pages"].size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(sdktest::readFile(folder + "/" + r["pages"][i].get<std::string>()),
                                           sdktest::readFile(photos[i]));
  // The test reads the spooler's list from its own process, though the job was printed by another
  // one.
  const auto spooled = platform::spooler::listSpoolJobs();
  ASSERT_EQ(spooled.size(), 1u);
  EXPECT_EQ(spooled[0].status, "completed");
}

// The same printer driven through the controller in this process, several
// requests at a time as the add-on makes them.
class RawPrintThroughTheController : public RawPrintFromAShell {
 protected:
  void TearDown() override {
    // The controller outlives the test, so it is ended here, and before the printer and the
    // wrapper it works with are taken away.
    KrelController::getInstance().TermSDK();
    RawPrintFromAShell::TearDown();
  }
};

TEST_F(RawPrintThroughTheController, OtherPrinterRequestsRunWhileAJobIsHandedToThePrinter) {
  KrelController& c = KrelController::getInstance();
  ASSERT_TRUE(c.InitSdk(Json{{"basePath", base / "sdk"}}.dump()));
  // Reading the list loads the stored registry. The capability needs the printer from it, and the
  // job needs the capability, so the three requests keep this order.
  ASSERT_EQ(Json::parse(c.GetRegisteredPrinterList())["result"], "true");
  ASSERT_EQ(Json::parse(c.GetCapability(Json{{"printerId", idOf(kName)}}.dump()))["result"], "true");
  const Json job = Json::parse(c.CreateImgJob(Json{{"printerId", idOf(kName)}, {"printImage", photos}}.dump()));
  ASSERT_EQ(job["result"], "true") << job.dump();
  Gate delivery;
  // Holds the print inside the call that ends the document. The hook sits in this process's
  // wrapper, which is why the test uses the controller and not pkcall.
  api->onEndDoc = [&] { delivery.hold(); };
  std::string answer;
  std::thread printing([&] { answer = c.ExecutePrint(Json{{"jobId", job["jobId"]}}.dump()); });
  ASSERT_TRUE(delivery.reached());
  // The job is spooled whole: what is left is the printer's, not the lock's.
  EXPECT_EQ(Json::parse(c.GetRegisteredPrinterNumber())["number"], 1);
  // The cancel is answered with success but comes too late to stop a job that is spooled whole:
  // the print below still succeeds with its three pages.
  EXPECT_EQ(c.CancelPrint(Json{{"jobId", job["jobId"]}}.dump()), R"({"result":"true"})");
  // Asked before the gate is opened, because from then on passed() is true in a good run as well.
  EXPECT_FALSE(delivery.passed()) << "the requests waited for the printer";
  delivery.open();
  printing.join();
  // The gate is a local variable, so the hook that refers to it must not outlast the test.
  api->onEndDoc = nullptr;

  EXPECT_EQ(Json::parse(answer)["result"], "true") << answer;
  ASSERT_EQ(printer->jobRecords().size(), 1u);
  const Json r = Json::parse(sdktest::readFile(printer->jobRecords()[0] + "/record.json"));
  EXPECT_EQ(r["result"], "printed") << r["error"];
  EXPECT_EQ(r["pages"].size(), 3u);
}

// A large-format printer is found by discovery and prints raw: its roll print
// area completes the settings, and its configuration goes before every page.
TEST_F(RawPrintFromAShell, ALargeFormatPrinterTakesItsConfigurationBeforeEveryPage) {
  testbed::printer::SimulatedPrinter lfp(sdktest::loadModel("largeswap"), {});
  lfp.setRecordFolder(base / "printed-lfp");
  std::string error;
  ASSERT_TRUE(lfp.start(platform::spooler::printerSocketPath("Orvane LFP-9000"), error)) << error;
  const std::string lfpId = idOf("Orvane LFP-9000");
  const std::string id = Json{{"printerId", lfpId}}.dump();
  const std::string chosen = Json{{"printerId", lfpId}, {"size", 34}, {"media", 15}, {"borderless", 1},
                                  {"colorMode", 1}, {"inputbinid", 40}, {"copies", 1}, {"renderingResolution", 2}}
                                 .dump();
  const std::vector<std::string> lines = sdktest::pkcall(
      {"initSdk", Json{{"basePath", base / "sdk"}}.dump(), "startDiscovery", R"({"time":0})", "addPrinter", id,
       "getCapability", id, "setCurrentImgSettings", chosen, "createImgJob",
       Json{{"printerId", lfpId}, {"printImage", {photos[0], photos[1]}}}.dump(), "executePrint", R"({"jobId":"1"})",
       "termSDK"});
  // The length of the discovery is left open, so lines are counted from the end: termSDK is the
  // last, executePrint the one before it and createImgJob the third from the end.
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[lines.size() - 2 - 1], R"({"jobId":"1","result":"true"})");
  const Json answer = Json::parse(lines[lines.size() - 2]);
  EXPECT_EQ(answer["result"], "true") << lines[lines.size() - 2];
  EXPECT_EQ(answer["isFinished"], "true");
  lfp.stop();

  ASSERT_EQ(lfp.jobRecords().size(), 1u);
  const std::string folder = lfp.jobRecords()[0];
  const Json r = Json::parse(sdktest::readFile(folder + "/record.json"));
  EXPECT_EQ(r["result"], "printed") << r["error"];
  std::vector<std::string> ops = operations(r);
  // The two optional commands are taken out, first the page configurations and then the job
  // configuration, so that the order of the others can be compared.
  ops.erase(std::remove(ops.begin(), ops.end(), "SetPageConfiguration"), ops.end());
  // SetConfiguration stands before both pages here. The consumer printer in the first test gets it
  // once, before the first page.
  const std::vector<std::string> expected = {"StartJob",         "SetConfiguration", "SendData",
                                             "SetConfiguration", "SendData",         "EndJob"};
  std::vector<std::string> withoutJobConfiguration = ops;
  withoutJobConfiguration.erase(
      std::remove(withoutJobConfiguration.begin(), withoutJobConfiguration.end(), "SetJobConfiguration"),
      withoutJobConfiguration.end());
  EXPECT_EQ(withoutJobConfiguration, expected);
  ASSERT_EQ(r["pages"].size(), 2u);
  for (size_t i = 0; i < 2; ++i)
    EXPECT_EQ(sdktest::readFile(folder + "/" + r["pages"][i].get<std::string>()), sdktest::readFile(photos[i]));
}

// The same road on a printer whose driver processes the print data: pages are
// drawn on the driver's device context, one PNG each, beside the job file.
TEST_F(RawPrintFromAShell, ADriverProcessedPrinterDrawsEachPageThroughPkcall) {
  addPhotoPrinter();
  const std::string px910 = idOf("Orvane PX-910");
  const std::string id = Json{{"printerId", px910}}.dump();
  const std::vector<std::string> lines = sdktest::pkcall(
      {"initSdk", Json{{"basePath", base / "sdk"}}.dump(), "startDiscovery", R"({"time":0})", "addPrinter", id,
       "getCapability", id, "createImgJob", Json{{"printerId", px910}, {"printImage", photos}}.dump(), "executePrint",
       R"({"jobId":"1"})", "termSDK"});
  // At least five lines are needed for the index from the end to be valid. The executePrint answer
  // is the last but one, before termSDK.
  ASSERT_GE(lines.size(), 5u);
  const Json answer = Json::parse(lines[lines.size() - 2]);
  EXPECT_EQ(answer["result"], "true") << lines[lines.size() - 2];
  EXPECT_EQ(answer["isFinished"], "true");
  EXPECT_EQ(answer["totalPage"], 1);

  const std::filesystem::path jobs = spooler.jobFolder();
  // The driver's side keeps its own record of the document, number 1 because this is the first one
  // drawn in the test's copy of the spooler.
  const Json doc = Json::parse(sdktest::readFile(jobs / "doc-1.json"));
  EXPECT_EQ(doc["status"], "completed");
  EXPECT_EQ(doc["printer"], "Orvane PX-910");
  ASSERT_EQ(doc["pages"].size(), 3u);
  for (int page = 1; page <= 3; ++page)
    EXPECT_TRUE(std::filesystem::is_regular_file(jobs / ("doc-1-page" + std::to_string(page) + ".png"))) << page;
  // The simulated printer runs throughout and would have kept a record of a raw job, so its empty
  // list shows that none was sent to it.
  EXPECT_TRUE(printer->jobRecords().empty()) << "nothing went the command path";
}
