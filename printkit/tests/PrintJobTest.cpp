// The job model: execution options, job creation and its refusals, the job
// list's life of single and split prints, cancelling, and the status answer.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "SdkTestSupport.h"
#include "printkit/base/JsonObject.h"
#include "printkit/jobs/JobStatus.h"
#include "printkit/jobs/PrintJobManager.h"
#include "printkit/printer/device/PrinterDevice.h"

using namespace orvane::sdk::rendering;
using jobs::CPrintJob;
using jobs::CPrintJobManager;
using jobs::CPrintJobOption;
using jobs::JobRun;
using Json = nlohmann::json;

namespace {

// Print paths that record each run and answer as told.
class FakePaths : public jobs::IJobPrintPaths {
 public:
  // Values copied at the moment of the call, since the list may destroy the job as soon as the run
  // is over.
  struct Run {
    int32_t id;
    bool driver;
    bool cancelled;
  };
  JobRun StartPrint(CPrintJob& job, const std::string& lang) override { return run(job, lang, false); }
  JobRun startDriverPrint(CPrintJob& job, const std::string& lang) override { return run(job, lang, true); }

  bool succeed = true;
  std::vector<Run> runs;

 private:
  // Both entry points end here and differ only in the `driver` flag, by which a test sees the path
  // the manager chose. The answer is built by the real MakeJobStatusAnswer, so the tests check its
  // true form.
  JobRun run(CPrintJob& job, const std::string& lang, bool driver) {
    runs.push_back({job.id, driver, job.cancelRequested});
    // Page 1 only for a part that starts a job; the split print test reads this back to see that
    // startJob arrived.
    job.printingPage = job.option.startJob ? 1 : 0;
    // A cancelled job fails even while `succeed` is true.
    const bool ok = succeed && !job.cancelRequested;
    return jobs::MakeJobStatusAnswer(job, ok, job.cancelRequested ? "cancelPrint" : "refused", lang, "test path");
  }
};

// A command-path printer whose settings pass the completeness test.
std::unique_ptr<printer::CPrinterDevice> RawPrinter() {
  // Everything set here counts: the refusal test takes away or spoils one piece at a time and
  // expects code 2016.
  auto d = std::make_unique<printer::CPrinterDevice>();
  d->printerId = "p1";
  d->printerNameOfDriver = "Consumer Printer";
  d->ipAddress = "192.0.2.7";
  d->capability = std::make_unique<printer::CPrinterCapability>();
  d->capability->m_CommandSupportInfo = std::make_unique<printer::CommandSupportInfo>();
  d->imgSetting.size = 3;
  d->imgSetting.media = 1;
  d->imgSetting.copies = 2;
  d->docSetting = d->imgSetting;
  return d;
}

// Recognised by its model name. It has no capability and a size of 0, either of which would get a
// command-path printer refused.
std::unique_ptr<printer::CPrinterDevice> VirtualPrinter() {
  auto d = std::make_unique<printer::CPrinterDevice>();
  d->printerId = "v1";
  d->modelName = printer::kVirtualPrinterModelName;
  d->imgSetting.size = 0;
  d->imgSetting.media = 1;
  d->imgSetting.paperOrient = 2;
  return d;
}

// The order of the members matters: `list` refers to `paths`, and its callback reads `devMode`
// through the fixture, so it is declared last and destroyed first.
class Jobs : public ::testing::Test {
 protected:
  Jobs() {
    // Only the JPEG start and end markers. That is enough here, as creating a job needs an
    // existing file and the fake paths decode nothing.
    sdktest::writeFile(dir / "p1.jpg", "\xFF\xD8\xFF\xD9");
    sdktest::writeFile(dir / "p2.jpg", "\xFF\xD8\xFF\xD9");
    std::filesystem::create_directories(dir / "folder");
  }

  // Creates a job and answers its id text ("" on failure).
  std::string create(printer::CPrinterDevice* d, std::vector<std::string> paths = {}) {
    // No paths means the two default pages, so a test of an empty path list has to call
    // CreateImgJob itself.
    if (paths.empty()) paths = {dir / "p1.jpg", dir / "p2.jpg"};
    Json a = Json::parse(list.CreateImgJob(d, paths));
    return a["jobId"].get<std::string>();
  }
  Json execute(const std::string& id, Json options = Json::object()) {
    // Written last, so the id given here wins over one in the caller's options.
    options["jobId"] = id;
    return Json::parse(list.ExecutePrint(options.dump(), "en"));
  }
  static std::string arg(const std::string& id) { return Json{{"jobId", id}}.dump(); }

  sdktest::TempDir dir;
  FakePaths paths;
  std::shared_ptr<platform::win32::DEVMODEW> devMode = std::make_shared<platform::win32::DEVMODEW>();
  // Stands in for driver access: any device gets the fixture's one DEVMODEW and 300 by 300,
  // without being looked at.
  CPrintJobManager list{paths, [this](printer::CPrinterDevice&, jobs::JobKind, jobs::JobDriverValues& out) {
                          out.devMode = devMode;
                          out.resolution = {300, 300};
                          return true;
                        }};
};

TEST(PrintJobOption, ReadsEachKeyAndKeepsDefaultsForOtherTypes) {
  struct Case {
    const char* text;
    const char* jobName;
    int32_t impressionNum;
    bool startJob;
    bool endJob;
  };
  // Numbers and truth values are also taken from text, as with "12" and "false". What does not
  // convert, such as "x", "no", the number 1 for endJob or the number 7 for a name, leaves the
  // default.
  const Case cases[] = {
      {R"({})", "", -1, true, true},
      {R"({"jobName":"Holiday","impressionNum":4,"startJob":false,"endJob":false})", "Holiday", 4, false, false},
      {R"({"impressionNum":"12","startJob":"false","endJob":"true"})", "", 12, false, true},
      {R"({"jobName":7,"impressionNum":"x","startJob":"no","endJob":1})", "", -1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CPrintJobOption o(c.text);
    EXPECT_EQ(o.jobName, c.jobName);
    EXPECT_EQ(o.impressionNum, c.impressionNum);
    EXPECT_EQ(o.startJob, c.startJob);
    EXPECT_EQ(o.endJob, c.endJob);
  }
  CPrintJobOption o(R"({"userName":"ann","jkey":"k"})");
  // Changed after parsing, to show that toJsonObject writes the fields as they are now and not the
  // text that was read.
  o.impressionNum = 3;
  Json j = Json::parse(o.toJsonObject()->toString());
  EXPECT_EQ(j, (Json{{"jobName", ""}, {"userName", "ann"}, {"computerName", ""}, {"jobDescription", ""},
                     {"jkey", "k"}, {"impressionNum", 3}, {"startJob", true}, {"endJob", true}}));
  CPrintJobOption copy = o;
  EXPECT_EQ(copy.m_JsonObject, o.m_JsonObject);
}

TEST(PrintJobOption, JobIdConvertsLikeAtoi) {
  // Leading blanks and a sign are taken and reading stops at the first other character, so "  42x"
  // is 42. A number too large for int32_t becomes 0, while 2147483647, the largest that fits, is
  // kept.
  const std::pair<const char*, int32_t> cases[] = {{"3", 3},   {"  42x", 42}, {"-7", -7},        {"+5", 5},
                                                    {"abc", 0}, {"", 0},       {"99999999999", 0}, {"2147483647", 2147483647}};
  for (auto [text, id] : cases) EXPECT_EQ(jobs::JobIdFromText(text), id) << text;
}

TEST_F(Jobs, CreationRefusesWhatCannotPrint) {
  struct Case {
    const char* what;
    std::function<void(printer::CPrinterDevice&)> change;
    std::vector<std::string> paths;
    int32_t code;
  };
  using D = printer::CPrinterDevice;
  // Code 2002 stands for the paths and 2016 for the printer or its settings. A duplex or bin list
  // makes that setting compulsory, and RawPrinter() chooses neither. An empty path list in a case
  // means one valid image.
  const Case cases[] = {
      {"missing image", [](D&) {}, {dir / "p1.jpg", dir / "none.jpg"}, 2002},
      {"folder as image", [](D&) {}, {dir / "folder"}, 2002},
      {"size not set", [](D& d) { d.imgSetting.size = 0; }, {}, 2016},
      {"no capability", [](D& d) { d.capability.reset(); }, {}, 2016},
      {"no print-service record", [](D& d) { d.capability->m_CommandSupportInfo.reset(); }, {}, 2016},
      {"media not set", [](D& d) { d.imgSetting.media = -1; }, {}, 2016},
      {"duplex offered, not chosen", [](D& d) { d.capability->duplexList = {0, 1}; }, {}, 2016},
      {"bin offered, not chosen", [](D& d) { d.capability->inputbinidList = {0}; }, {}, 2016},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = RawPrinter();
    c.change(*d);
    std::vector<std::string> p = c.paths.empty() ? std::vector<std::string>{dir / "p1.jpg"} : c.paths;
    Json a = Json::parse(list.CreateImgJob(d.get(), p));
    EXPECT_EQ(a["result"], "false");
    EXPECT_EQ(a["jobId"], "");
    EXPECT_EQ(a["code"], c.code);
  }
  // The paths are tested before the printer: with both wrong the answer is 2002, and only a valid
  // path brings out the missing device.
  EXPECT_EQ(Json::parse(list.CreateImgJob(nullptr, {}))["code"], 2002);
  EXPECT_EQ(Json::parse(list.CreateImgJob(nullptr, {dir / "p1.jpg"}))["code"], 2016);
  EXPECT_EQ(list.JobCount(), 0u);
}

TEST_F(Jobs, CreatedJobsCarryTheirPrinterAndFreshIds) {
  auto d = RawPrinter();
  // Once duplex is offered a choice must be set as well, or creation would be refused.
  d->capability->duplexList = {0, 1};
  d->imgSetting.duplex = 1;
  d->capability->m_CommandSupportInfo->dataFormats[2] = true;
  d->capability->m_CommandSupportInfo->discGuide = 2;
  EXPECT_EQ(create(d.get()), "1");
  CPrintJob* job = list.FindJob(1);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->printerNameOfDriver, "Consumer Printer");
  EXPECT_EQ(job->imagePaths, (std::vector<std::string>{dir / "p1.jpg", dir / "p2.jpg"}));
  EXPECT_EQ(job->settings.copies, 2);
  // The job's settings must not share their JSON object with the device, whose settings can change
  // while the job waits.
  EXPECT_NE(job->settings.m_JsonObject, d->imgSetting.m_JsonObject);
  EXPECT_EQ(job->sendDataFormat, 2);
  EXPECT_EQ(job->discGuideSupport, 2);
  EXPECT_EQ(job->ipAddress, "192.0.2.7");
  ASSERT_NE(job->capability, nullptr);
  EXPECT_NE(job->capability.get(), d->capability.get()) << "the job's own copy";
  EXPECT_EQ(job->capability->duplexList, d->capability->duplexList);
  // 4294967296, one more than 32 bits hold, hence the 64-bit one before the shift.
  EXPECT_EQ(job->splitJobThreshold, uint64_t{1} << 32);
  // With formats 2 and 3 both on, the next job takes 3.
  d->capability->m_CommandSupportInfo->dataFormats[3] = true;
  EXPECT_EQ(create(d.get()), "2");
  EXPECT_EQ(list.FindJob(2)->sendDataFormat, 3);
  // Destroying the newest job must not free its number: the next one is 3, not 2 again.
  ASSERT_EQ(Json::parse(list.DestroyJob(arg("2")))["result"], "true");
  EXPECT_EQ(create(d.get()), "3");
}

TEST_F(Jobs, VirtualPrinterTakesDriverValuesWithoutSizeTest) {
  auto v = VirtualPrinter();
  ASSERT_EQ(create(v.get()), "1");
  CPrintJob* job = list.FindJob(1);
  EXPECT_TRUE(job->isVirtual);
  // The very object the callback gave, not a copy, which is why the orientation 2 from paperOrient
  // can be read from the fixture's devMode.
  EXPECT_EQ(job->driverValues.devMode, devMode);
  EXPECT_EQ(devMode->dmOrientation, 2);
  EXPECT_EQ(job->capability, nullptr);
  // A document job knows no virtual case.
  EXPECT_EQ(Json::parse(list.CreateDocJob(v.get(), {dir / "p1.jpg"}))["code"], 2016);
  // A device whose driver gives no values (no driver access) makes no driver job.
  CPrintJobManager bare(paths);
  EXPECT_EQ(Json::parse(bare.CreateImgJob(v.get(), {dir / "p1.jpg"}))["code"], 2016);
}

TEST_F(Jobs, StatusAnswerOfSuccessAndFailure) {
  auto d = RawPrinter();
  const std::string id = create(d.get());
  // Without options startJob and endJob are both true, a complete print. The total of 2 comes from
  // the two default images and page 1 from the fake path.
  Json ok = execute(id);
  EXPECT_EQ(ok, (Json{{"result", "true"}, {"jobId", id}, {"totalPage", 2}, {"printingPage", 1},
                      {"isFinished", "true"}, {"jobStatusId", "2"}, {"jobStatus", "16_1_printing"},
                      {"printerStatusId", ""}, {"printerStatus", ""}, {"supportCode", ""},
                      {"jobProgress", ""}, {"lang", "en"}}));
  paths.succeed = false;
  const std::string id2 = create(d.get());
  Json failed = execute(id2);
  // A failure keeps all the keys of the status answer but blanks them, so even the page numbers
  // turn into empty text.
  Json expected = {{"result", "false"}, {"jobId", id2}, {"lang", "en"}, {"code", 2008},
                   {"message", "Start print error"}};
  for (const char* k : {"totalPage", "printingPage", "isFinished", "jobStatusId", "jobStatus", "printerStatusId",
                        "printerStatus", "supportCode", "jobProgress"})
    expected[k] = "";
  EXPECT_EQ(failed, expected);
  // A failed complete job is gone all the same.
  EXPECT_EQ(list.FindJob(jobs::JobIdFromText(id2)), nullptr);
}

TEST_F(Jobs, ExecuteAnswersForBadOrUnknownIds) {
  // An id must be text: the number 3 is treated like a missing id. For a well-formed id without a
  // job the calls differ: ExecutePrint answers 2008, DestroyJob 2017, and CancelPrint reports
  // success.
  auto bodyOf = [this](const std::string& argument) { return Json::parse(list.ExecutePrint(argument, "de")); };
  Json missing = bodyOf("{}");
  EXPECT_EQ(missing["code"], 2002);
  EXPECT_EQ(missing["jobId"], "");
  EXPECT_EQ(missing["lang"], "de");
  EXPECT_EQ(bodyOf(R"({"jobId":3})")["code"], 2002);
  Json unknown = bodyOf(R"({"jobId":"17"})");
  EXPECT_EQ(unknown["code"], 2008);
  EXPECT_EQ(unknown["jobId"], "17");
  EXPECT_EQ(Json::parse(list.DestroyJob(R"({"jobId":3})"))["code"], 2002);
  EXPECT_EQ(Json::parse(list.DestroyJob(arg("17")))["code"], 2017);
  EXPECT_EQ(Json::parse(list.CancelPrint("{}"))["code"], 2002);
  EXPECT_EQ(Json::parse(list.CancelPrint(arg("17")))["result"], "true");
  EXPECT_TRUE(paths.runs.empty());
}

TEST_F(Jobs, SingleAndSplitPrintsLeaveTheListAsTheirPartsSay) {
  auto d = RawPrinter();
  const std::string single = create(d.get());
  execute(single);
  // A complete print has already taken its job off the list, so there is nothing left to destroy.
  EXPECT_EQ(Json::parse(list.DestroyJob(arg(single)))["code"], 2017);

  // The three parts of one split print: a starts it, b continues it and c ends it.
  const std::string a = create(d.get()), b = create(d.get()), c = create(d.get());
  EXPECT_EQ(execute(a, {{"startJob", true}, {"endJob", false}})["printingPage"], 1);
  EXPECT_EQ(execute(b, {{"startJob", false}, {"endJob", false}})["printingPage"], 0);
  EXPECT_EQ(list.PendingJobIds().size(), 2u);
  execute(c, {{"startJob", "false"}, {"endJob", "true"}});
  // The ending part clears the pending parts before it but stays on the list itself until it is
  // destroyed.
  EXPECT_EQ(list.FindJob(jobs::JobIdFromText(a)), nullptr);
  EXPECT_EQ(list.FindJob(jobs::JobIdFromText(b)), nullptr);
  EXPECT_NE(list.FindJob(jobs::JobIdFromText(c)), nullptr);
  EXPECT_TRUE(list.PendingJobIds().empty());
  EXPECT_EQ(Json::parse(list.DestroyJob(arg(c)))["result"], "true");
  EXPECT_EQ(list.JobCount(), 0u);
}

// The ownership cases the sanitizers watch: nothing of the list may reach a
// destroyed job.
TEST_F(Jobs, PendingPartsNeverOutliveTheirJobs) {
  auto d = RawPrinter();
  // A pending part executed again as the start of a new split print stays alive.
  const std::string a = create(d.get()), b = create(d.get());
  execute(a, {{"startJob", true}, {"endJob", false}});
  execute(b, {{"startJob", true}, {"endJob", false}});
  // Starting a second split print drops the pending part of the first.
  EXPECT_EQ(list.FindJob(jobs::JobIdFromText(a)), nullptr);
  // Here b is both the pending part to be dropped and the job to be run. Clearing the old split
  // print must spare it, and it must be pending once afterwards, not twice.
  Json again = execute(b, {{"startJob", true}, {"endJob", false}});
  EXPECT_EQ(again["result"], "true");
  EXPECT_NE(list.FindJob(jobs::JobIdFromText(b)), nullptr);
  EXPECT_EQ(list.PendingJobIds(), std::vector<int32_t>{jobs::JobIdFromText(b)});

  // A destroyed pending part leaves the pending list too.
  EXPECT_EQ(Json::parse(list.DestroyJob(arg(b)))["result"], "true");
  EXPECT_TRUE(list.PendingJobIds().empty());
  const std::string c = create(d.get());
  execute(c, {{"startJob", true}, {"endJob", false}});
  // Destroys the pending jobs themselves and not just their entries, so the count falls to 0.
  list.ClearPendingJobs();
  EXPECT_EQ(list.JobCount(), 0u);
}

TEST_F(Jobs, CancelAbortsAPendingPartAndDropsTheSplitPrint) {
  auto d = RawPrinter();
  auto v = VirtualPrinter();
  // A job that was never executed is simply removed; no print path hears of the cancel.
  const std::string never = create(d.get());
  EXPECT_EQ(Json::parse(list.CancelPrint(arg(never)))["result"], "true");
  EXPECT_EQ(list.JobCount(), 0u);
  EXPECT_TRUE(paths.runs.empty());

  const std::string a = create(v.get()), b = create(v.get()), c = create(v.get());
  execute(a, {{"startJob", true}, {"endJob", false}});
  execute(b, {{"startJob", false}, {"endJob", false}});
  EXPECT_EQ(Json::parse(list.CancelPrint(arg(b)))["result"], "true");
  // Runs 0 and 1 are the two parts. Run 2 comes from the cancel itself, which calls the path again
  // with cancelRequested set so that the open print can be aborted, here on the driver path
  // because the printer is virtual.
  ASSERT_EQ(paths.runs.size(), 3u);
  EXPECT_EQ(paths.runs[2].id, jobs::JobIdFromText(b));
  EXPECT_TRUE(paths.runs[2].cancelled);
  EXPECT_TRUE(paths.runs[2].driver);
  EXPECT_TRUE(list.PendingJobIds().empty());
  // Cancelling b takes a along, as both belong to the same split print, while c, never executed,
  // is left alone.
  EXPECT_EQ(list.FindJob(jobs::JobIdFromText(a)), nullptr);
  EXPECT_NE(list.FindJob(jobs::JobIdFromText(c)), nullptr);
}

}  // namespace
