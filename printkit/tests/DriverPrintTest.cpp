// The driver print path through the job list, against a driver-processed
// photo printer of the spooler fixture: the pages it draws (files, placement,
// pixels, the draw log), copies, split prints, cancelling and drawing faults.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "ImagingFixtures.h"
#include "PrinterTestSupport.h"
#include "platform/crypto/Digest.h"
#include "platform/imaging/Decoder.h"
#include "platform/win32/WinGdi.h"
#include "printkit/jobs/DriverPrintPath.h"
#include "printkit/jobs/PrintJobManager.h"
#include "printkit/printer/device/PrinterDevice.h"
#include "printkit/printer/driver/PrinterAccess.h"
#include "printkit/sdk/KrelController.h"

using namespace orvane::sdk::rendering;
using Json = nlohmann::json;
namespace w32 = ::platform::win32;
namespace img = imagingfixtures;
namespace fs = std::filesystem;

namespace {

// Gives the job list the real driver path and turns a call of the command path into a test
// failure. The fixture keeps one instance for the whole test, so a document that one execute
// leaves open is still open for the next; the split print tests depend on that.
class DriverOnlyPaths : public jobs::IJobPrintPaths {
 public:
  jobs::JobRun StartPrint(jobs::CPrintJob&, const std::string&) override {
    ADD_FAILURE() << "a driver job went the command path";
    // ADD_FAILURE only records the failure and does not leave the method, so an empty run is still
    // returned to the job list.
    return {};
  }
  jobs::JobRun startDriverPrint(jobs::CPrintJob& job, const std::string& lang) override {
    return driver.startDriverPrint(job, lang);
  }
  std::string architecture = "1";
  // The lambda reads `architecture` when the path asks for it, not when the path is built, so a
  // test can change the string between two prints. It captures `this`, so the object must stay
  // where it was constructed.
  jobs::DriverPrintPath driver{[this] { return architecture; }};
};

// A page file read back: its size and BGR pixels.
using PagePixels = img::Pixels;
PagePixels readPage(const std::string& path) { return img::readPixels(path); }

// Makes one named GDI call fail at one occurrence, counted from 1: failing("StartPage", 2) lets
// the first page begin and refuses the second.
w32::GdiFaults failing(const char* call, int at) {
  w32::GdiFaults f;
  f.failAt[call] = at;
  return f;
}

constexpr img::Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// A driver-processed photo printer with its settings defaults from the driver.
class DriverPrint : public sdktest::PrinterTest {
 protected:
  DriverPrint() : PrinterTest(testbed::SpoolerFixture::Mode::Copy) {}
  // The base set-up runs first and the printer is added next, because open() finds the printer by
  // name and has to meet it in the spooler.
  void SetUp() override {
    PrinterTest::SetUp();
    addPhotoPrinter();
    device = open("Orvane PX-910", "USB910", "Orvane PX-910", true);
    // Red left half, blue right half: a placement error shows in a few pixels.
    img::writeFile(dir / "halves.png", img::png(120, 80, {}, [](uint32_t x, uint32_t) { return x < 60 ? kRed : kBlue; }));
    // Half the size of the first image in both directions, so its drawn rectangle tells its page
    // apart from the page of halves.png.
    img::writeFile(dir / "second.png", img::png(60, 40, {}, img::flat(kBlue)));
  }

  // Assembles a device by hand and hands its ownership to the caller. The order matters: the
  // printer is opened before its info is read, the driver cache is built from that info, and the
  // capability is acquired before the default settings are taken. The checks are EXPECT because a
  // function that returns a value cannot use ASSERT, so a failed step is recorded and the assembly
  // goes on.
  std::unique_ptr<printer::CPrinterDevice> open(const std::string& name, const std::string& port,
                                                const std::string& model, bool driverProcess) {
    auto d = std::make_unique<printer::CPrinterDevice>();
    d->printerId = name;
    d->printerNameOfDriver = name;
    d->modelName = model;
    d->driverProcess = driverProcess;
    d->printerAccess = std::make_unique<driver::CPrinterAccess>();
    // The virtual printer is opened with the spooler's device mode, as the device list does.
    EXPECT_TRUE(d->printerAccess->open(name, port, model == printer::kVirtualPrinterModelName));
    driver::PrinterInfo info;
    if (driverProcess) {
      EXPECT_TRUE(d->printerAccess->getPrinterInfo(info));
      EXPECT_TRUE(d->createDriverCache(info, {1u, 2u}));
      d->parseDriverCDRData();
    }
    d->capability = std::make_unique<printer::CPrinterCapability>();
    if (driverProcess) {
      // The capability as the driver cache gives it.
      EXPECT_TRUE(d->capability->acquire(d->driverCapability));
      EXPECT_TRUE(d->SetImgSettingsDefault());
    } else {
      // No driver defaults are loaded on this branch, so the paper size is set by hand.
      d->imgSetting.size = 4;
      d->imgSetting.media = 2;
    }
    // Plain paper with borders in the driver's draft quality, 300 dpi: small pages.
    d->imgSetting.media = 1;
    // These settings come after SetImgSettingsDefault, which would otherwise replace them. The
    // pixel positions expected in the tests rest on the 300 dpi they lead to.
    d->imgSetting.borderless = 1;
    d->imgSetting.printQuality = 2;
    return d;
  }

  // Creates a job of `images` on `d` and answers its id.
  std::string create(printer::CPrinterDevice& d, std::vector<std::string> images = {}) {
    // Without a list the job gets both test images and so draws two pages. The page counts in the
    // tests build on this.
    if (images.empty()) images = {dir / "halves.png", dir / "second.png"};
    // A job keeps the settings the device has at this moment. Changing device->imgSetting later
    // affects the jobs created afterwards, not this one.
    const Json a = Json::parse(list.CreateImgJob(&d, images));
    EXPECT_EQ(a["result"], "true") << a.dump() << logged();
    // The default makes a failed creation answer an empty id instead of throwing, so the failure
    // recorded above stays the message that is seen.
    return a.value("jobId", "");
  }
  // Runs a job with the given options. Without startJob and endJob the job is a whole document of
  // its own: it is started and ended in this one call. The options are taken by value, so adding
  // the id does not change the caller's object.
  Json execute(const std::string& id, Json options = Json::object()) {
    options["jobId"] = id;
    return Json::parse(list.ExecutePrint(options.dump(), "en"));
  }

  fs::path jobsFolder() const { return spooler.jobFolder(); }
  // The job file of spooler document n.
  Json document(int n) const {
    std::ifstream in(jobsFolder() / ("doc-" + std::to_string(n) + ".json"));
    // A missing job file gives a null value, which the tests use as the sign that document n was
    // never started.
    return in ? Json::parse(in) : Json();
  }
  // Every file of the jobs folder, by name.
  std::vector<std::string> jobFiles() const {
    std::vector<std::string> names;
    // With the error code a missing folder yields an empty list instead of an exception. Cases in
    // which no document was started need that.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(jobsFolder(), ec)) names.push_back(e.path().filename().string());
    // A directory iterator promises no order, and the tests compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
  }

  sdktest::TempDir dir;
  DriverOnlyPaths paths;
  // Built on `paths`, so it has to be declared after it; `paths` is then also destroyed later than
  // the list.
  jobs::CPrintJobManager list{paths};
  std::unique_ptr<printer::CPrinterDevice> device;
};

TEST_F(DriverPrint, DrawsEachImageOnAPageOfItsOwn) {
  // Set before create(), as the job takes its copies from the device then. Three copies and two
  // images keep the numbers apart: the document has two pages, and the copies travel in the device
  // mode.
  device->imgSetting.copies = 3;
  const std::string id = create(*device);
  const jobs::CPrintJob& job = *list.FindJob(1);
  ASSERT_TRUE(job.driverValues.devMode) << logged();
  const auto [dpiX, dpiY] = job.driverValues.resolution;
  // The coordinates below hold for 300 dpi alone, so the test stops here on any other resolution.
  ASSERT_EQ(dpiX, 300);
  ASSERT_EQ(dpiY, 300);

  const Json answer = execute(id, {{"jobName", "Holiday"}});
  EXPECT_EQ(answer["result"], "true") << answer.dump();
  EXPECT_EQ(answer["totalPage"], 3);
  EXPECT_EQ(answer["printingPage"], 1);
  EXPECT_EQ(answer["isFinished"], "true");
  // A whole print must leave nothing open, or the next print would find an unfinished document.
  EXPECT_FALSE(paths.driver.documentOpen());

  const Json doc = document(1);
  EXPECT_EQ(doc["status"], "completed");
  EXPECT_EQ(doc["document"], "Holiday");
  EXPECT_EQ(doc["printer"], "Orvane PX-910");
  ASSERT_EQ(doc["pages"].size(), 2u) << "the copies are the driver's: one page per image";
  EXPECT_EQ(jobFiles(), (std::vector<std::string>{"doc-1-page1.png", "doc-1-page2.png", "doc-1.json"}));

  // 300 dpi on a base of 600: every image is drawn at half its pixel size.
  const Json& first = doc["pages"][0];
  EXPECT_EQ(first["devMode"]["copies"], 3);
  EXPECT_EQ(first["dpi"], 300);
  EXPECT_EQ(first["rasterScale"], 1);
  ASSERT_EQ(first["draws"].size(), 1u);
  const Json& draw = first["draws"][0];
  EXPECT_EQ(draw["call"], "StretchBlt");
  // The factor is 300 / 600 = 0.5, so 120 x 80 becomes 60 x 40 on this page, and 60 x 40 becomes
  // 30 x 20 on the next. The source rectangle stays the full image.
  EXPECT_EQ(draw["dest"], Json::array({0, 0, 60, 40}));
  EXPECT_EQ(draw["source"], Json::array({0, 0, 120, 80}));
  EXPECT_EQ(draw["stretchMode"], w32::COLORONCOLOR);
  EXPECT_EQ(draw["clip"], Json::array({0, 0, first["width"], first["height"]}));
  EXPECT_EQ(doc["pages"][1]["draws"][0]["dest"], Json::array({0, 0, 30, 20}));

  const PagePixels page = readPage((jobsFolder() / "doc-1-page1.png").string());
  ASSERT_EQ(page.width, first["width"].get<uint32_t>());
  ASSERT_EQ(page.height, first["height"].get<uint32_t>());
  // The probes sit on the edges of the drawn area. The colour change at source column 60 lands on
  // page column 30, so 29 is the last red column and 30 the first blue one. Column 59 and row 39
  // are the last ones drawn; column 60 and row 40 must still be white.
  EXPECT_EQ(page.at(0, 0), kRed);
  EXPECT_EQ(page.at(29, 39), kRed);
  EXPECT_EQ(page.at(30, 0), kBlue);
  EXPECT_EQ(page.at(59, 39), kBlue);
  EXPECT_EQ(page.at(60, 0), kWhite);
  EXPECT_EQ(page.at(0, 40), kWhite);

  const std::string log = logged();
  // The byte count in the StretchBlt line is the source image at four bytes a pixel: 120 * 80 * 4
  // = 38400.
  for (const char* line : {"CreateDCW", "StartDoc", "current DPI x : 300, y : 300", "current DPI default : 600",
                           "imageSize : 120 x 80", "StretchBlt(38400 Byte) total:38400 Byte", "EndDoc"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(DriverPrint, SplitPrintIsOneDocumentUntilItsLastPart) {
  // Two jobs of two images and one of a single image: the shared document must end up with 2 + 2 +
  // 1 = 5 pages.
  const std::string a = create(*device), b = create(*device), c = create(*device, {dir / "second.png"});
  EXPECT_EQ(execute(a, {{"startJob", true}, {"endJob", false}})["printingPage"], 1);
  EXPECT_EQ(document(1)["status"], "spooling");
  EXPECT_TRUE(paths.driver.documentOpen());
  // A part that joins the open document answers printingPage 0, while a part that starts a
  // document answers 1. The answer therefore shows whether a split took place.
  EXPECT_EQ(execute(b, {{"startJob", false}, {"endJob", false}})["printingPage"], 0);
  const Json last = execute(c, {{"startJob", false}, {"endJob", true}});
  EXPECT_EQ(last["result"], "true");
  const Json doc = document(1);
  EXPECT_EQ(doc["status"], "completed");
  EXPECT_EQ(doc["pages"].size(), 5u);
  // No second job file may exist: the three parts went into document 1.
  EXPECT_TRUE(document(2).is_null());
  EXPECT_FALSE(paths.driver.documentOpen());
  const std::string log = logged();
  // The device context is reset for a following part within the open document, and the log must
  // show no forced split.
  EXPECT_NE(log.find("ResetDCW"), std::string::npos);
  EXPECT_EQ(log.find("splitJob -->"), std::string::npos);
}

TEST_F(DriverPrint, ACopiesChangeOrTheThresholdStartsANewDocument) {
  // Created before the copies are changed, so this job and the next one differ in their device
  // modes although they share a device.
  const std::string a = create(*device);
  device->imgSetting.copies = 2;
  const std::string b = create(*device);
  execute(a, {{"startJob", true}, {"endJob", false}});
  // The second part's device mode asks for other copies: the first document
  // ends and the part opens one of its own.
  EXPECT_EQ(execute(b, {{"startJob", false}, {"endJob", false}})["printingPage"], 1);
  // The first part was run with endJob false, yet its document counts as completed and not
  // aborted: the split ends it in the regular way.
  EXPECT_EQ(document(1)["status"], "completed");
  EXPECT_EQ(document(2)["status"], "spooling");
  EXPECT_EQ(document(2)["pages"][0]["devMode"]["copies"], 2);
  EXPECT_NE(logged().find("splitJob --> EndDoc & StartJob:true"), std::string::npos);

  // A threshold of one byte splits at the next part.
  const std::string c = create(*device, {dir / "second.png"});
  // This job was created with the same two copies as the part before it, so the device mode gives
  // no reason to split and the threshold alone causes it. With endJob true the part then also
  // closes document 3, which it opened itself.
  list.FindJob(jobs::JobIdFromText(c))->splitJobThreshold = 1;
  EXPECT_EQ(execute(c, {{"startJob", false}, {"endJob", true}})["result"], "true");
  EXPECT_EQ(document(2)["status"], "completed");
  EXPECT_EQ(document(3)["status"], "completed");
  EXPECT_EQ(document(3)["pages"].size(), 1u);
  EXPECT_FALSE(paths.driver.documentOpen());
}

TEST_F(DriverPrint, CancellingMidwayAbortsTheDocument) {
  const std::string a = create(*device), b = create(*device);
  execute(a, {{"startJob", true}, {"endJob", false}});
  execute(b, {{"startJob", false}, {"endJob", false}});
  // Cancelling the second part gives up the document that both parts share, so the pages of the
  // first part are lost with it.
  EXPECT_EQ(Json::parse(list.CancelPrint(Json{{"jobId", b}}.dump()))["result"], "true");
  EXPECT_EQ(document(1)["status"], "aborted");
  EXPECT_FALSE(paths.driver.documentOpen());
  // Both jobs have left the list, including the first, which was not named in the cancel call.
  EXPECT_EQ(list.JobCount(), 0u);
  const std::string log = logged();
  EXPECT_NE(log.find("AbortDoc"), std::string::npos);
  EXPECT_EQ(log.find("EndDoc error"), std::string::npos) << "an aborted document is not ended again";
}

TEST_F(DriverPrint, ANewPrintAbortsOneLeftUnfinished) {
  const std::string a = create(*device), b = create(*device);
  execute(a, {{"startJob", true}, {"endJob", false}});
  // Run without options, so it is a print of its own and not a next part. The document the first
  // job left open is aborted, and the new pages go into document 2.
  EXPECT_EQ(execute(b)["result"], "true");
  EXPECT_EQ(document(1)["status"], "aborted");
  EXPECT_EQ(document(2)["status"], "completed");
  EXPECT_FALSE(paths.driver.documentOpen());
}

// Runs one print per fault and compares the answer, the log, the state of the document and the
// files left behind. What remains depends on how far the print came: nothing before StartDoc, the
// finished pages after it.
TEST_F(DriverPrint, EachDrawingFaultFailsThePartAndLeavesNoHalfPage) {
  struct Case {
    const char* name;
    w32::GdiFaults faults;
    const char* logLine;
    const char* status;  // of document 1; nullptr: no document was started
    std::vector<std::string> files;
  };
  // The file lists a case can leave: no document at all, a document with its first page, or one
  // with both pages.
  const std::vector<std::string> none, first = {"doc-1-page1.png", "doc-1.json"}, both = {"doc-1-page1.png",
                                                                                          "doc-1-page2.png", "doc-1.json"};
  // A fault on the second image's load leaves no document, which shows that both images are loaded
  // before StartDoc. Once a document is started, a failing page still leads to "completed" with
  // the pages finished so far: with StartPage refused at 2, page 1 and the job file remain. When
  // EndDoc itself fails the document is "aborted", though both pages were written.
  const Case cases[] = {
      {"device refused", failing("CreateDCW", 1), "CreateDCW error", nullptr, none},
      {"document refused", failing("StartDocW", 1), "StartDoc error", nullptr, none},
      {"second image unreadable", failing("GdipCreateBitmapFromFile", 2), "image load error", nullptr, none},
      {"second page refused", failing("StartPage", 2), "StartPage error", "completed", first},
      {"bitmap refused", failing("SelectObject", 1), "SelectObject error", "completed", {"doc-1.json"}},
      {"drawing fails", failing("StretchBlt", 1), "StretchBlt error", "completed", {"doc-1.json"}},
      {"second page fails", failing("EndPage", 2), "EndPage error", "completed", first},
      {"disk full", w32::GdiFaults{{}, uint64_t{0}}, "EndPage error", "completed", {"doc-1.json"}},
      {"end fails", failing("EndDoc", 1), "EndDoc error", "aborted", both},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // Each case looks for its document under number 1, so the job files of the case before have to
    // go first.
    fs::remove_all(jobsFolder(), ec);
    const std::string id = create(*device);
    Json answer;
    {
      // The faults cover the execution alone. The job is created before them, so its calls neither
      // fail nor count towards the number of the failing call.
      w32::ScopedGdiFaults faults(c.faults);
      answer = execute(id);
    }
    // Whatever the fault, the caller gets the same code and message, and isFinished is an empty
    // string. The log line checked below is what names the failing call.
    EXPECT_EQ(answer["result"], "false");
    EXPECT_EQ(answer["code"], 2008);
    EXPECT_EQ(answer["message"], "Start print error");
    EXPECT_EQ(answer["isFinished"], "");
    EXPECT_EQ(answer["jobId"], id);
    EXPECT_NE(logged().find(std::string("CPrintJob::startDriverPrint : ") + c.logLine), std::string::npos);
    EXPECT_FALSE(paths.driver.documentOpen());
    if (c.status == nullptr) {
      EXPECT_TRUE(document(1).is_null());
    }
    else EXPECT_EQ(document(1)["status"], c.status);
    EXPECT_EQ(jobFiles(), c.files) << "no page file is half written, none is left unlisted";
  }
}

TEST_F(DriverPrint, ResolutionNotAvailableEndsTheDocument) {
  const std::string id = create(*device);
  // Overwrites the resolution between creation and execution. The bad horizontal value is noticed
  // after StartDoc, so the document exists, and it is ended as completed without a page.
  list.FindJob(1)->driverValues.resolution = {-1, 600};
  const Json answer = execute(id);
  EXPECT_EQ(answer["code"], 2008);
  EXPECT_NE(logged().find("CPrintJob::startDriverPrint : getDpi error"), std::string::npos);
  EXPECT_EQ(document(1)["status"], "completed");
  EXPECT_TRUE(document(1)["pages"].empty());
}

TEST_F(DriverPrint, ShrinkMarkerCountsOnlyInTheSdksFolders) {
  // Beside an image of the SDK's image folder the page fills the printable area.
  const std::string inside = base / "image/halves.png";
  // The same picture is used in both folders, so a difference between the two pages can come from
  // the folder alone.
  sdktest::writeFile(inside, sdktest::readFile(dir / "halves.png"));
  sdktest::writeFile(base / "image/shrinkOutputImagePixels", "");
  // In a folder the caller chose, it changes nothing.
  sdktest::writeFile(dir / "shrinkOutputImagePixels", "");
  execute(create(*device, {inside, dir / "halves.png"}));
  const Json doc = document(1);
  ASSERT_EQ(doc["pages"].size(), 2u);
  const Json& filled = doc["pages"][0];
  const int w = filled["width"], h = filled["height"];
  // Filling the page still passes through the 300 / 600 scale, so the rectangle is half the page's
  // width and height. The second page has the usual 60 x 40 of an unfilled image.
  EXPECT_EQ(filled["draws"][0]["dest"], Json::array({0, 0, w / 2, h / 2}));
  EXPECT_EQ(doc["pages"][1]["draws"][0]["dest"], Json::array({0, 0, 60, 40}));
}

TEST_F(DriverPrint, VirtualPrinterBaseResolutionFollowsTheArchitecture) {
  auto editor = open("Orvane Planora Editor", "nul:", printer::kVirtualPrinterModelName, false);
  // Has to be set before the jobs are created, as their device mode is checked for landscape
  // before anything is printed.
  editor->imgSetting.paperOrient = 2;
  // A 64-bit architecture (ARM64 as well as x86-64) draws on a base of 600, any other on 300.
  for (const char* architecture : {"1", "0"}) {
    SCOPED_TRACE(architecture);
    paths.architecture = architecture;
    const std::string id = create(*editor, {dir / "halves.png"});
    // Each job here prints one document and both are numbered from 1, so the job's number also
    // finds its document.
    const int n = jobs::JobIdFromText(id);
    const jobs::CPrintJob& job = *list.FindJob(n);
    const int dpi = job.driverValues.resolution.first;
    ASSERT_GT(dpi, 0);
    EXPECT_EQ(job.driverValues.devMode->dmOrientation, w32::DMORIENT_LANDSCAPE);
    EXPECT_EQ(execute(id)["result"], "true");
    const int base = std::string(architecture) == "0" ? 300 : 600;
    // Checks the drawn width, with the fraction cut off. At 300 dpi the 120 pixels would become
    // 120 * 300 / 600 = 60 on a base of 600, and 120 on a base of 300.
    EXPECT_EQ(document(n)["pages"][0]["draws"][0]["dest"][2], int(120 * (double(dpi) / base)));
    EXPECT_EQ(document(n)["pages"][0]["devMode"]["orientation"], w32::DMORIENT_LANDSCAPE);
  }
}

// The SDK's end gives up a split print's open document rather than leave it
// to the end of the process, and a new start prints again.
TEST_F(DriverPrint, TermSdkAbortsAnOpenSplitPrintAndInitSdkPrintsAgain) {
  // The controller is one shared instance with its own job list, so the fixture's `list` plays no
  // part here. The test ends with TermSDK so that the instance is not left running for the tests
  // after it.
  KrelController& c = KrelController::getInstance();
  const std::string config = Json{{"basePath", base / "sdk"}}.dump();
  // The controller knows a printer by the MD5 of its name in hex, unlike the fixture's open(),
  // which uses the name itself as the id.
  const std::string printer = Json{{"printerId", platform::crypto::md5Hex("Orvane PX-910")}}.dump();
  // Creates a job of one image and runs it as the start of a document. With endJob false the
  // document stays open after the call.
  const auto print = [&](bool endJob) {
    const Json job = Json::parse(c.CreateImgJob(
        Json{{"printerId", Json::parse(printer)["printerId"]}, {"printImage", {dir / "second.png"}}}.dump()));
    EXPECT_EQ(job["result"], "true") << job.dump();
    return Json::parse(c.ExecutePrint(Json{{"jobId", job.value("jobId", "")}, {"startJob", true}, {"endJob", endJob}}.dump()));
  };
  // Brings the SDK to the point where it can print: initialised, printers discovered, capability
  // read. A failing ASSERT leaves this lambda only, not the test around it.
  const auto start = [&] {
    ASSERT_TRUE(c.InitSdk(config));
    c.StartDiscovery(R"({"time":0})");
    ASSERT_EQ(Json::parse(c.GetCapability(printer))["result"], "true");
  };
  start();
  EXPECT_EQ(print(false)["result"], "true");
  EXPECT_EQ(document(1)["status"], "spooling");

  // Nothing but TermSDK runs between the two status checks, so the change from "spooling" to
  // "aborted" is its doing.
  c.TermSDK();
  EXPECT_EQ(document(1)["status"], "aborted");

  start();
  EXPECT_EQ(print(true)["result"], "true");
  // The aborted document keeps number 1, so the print after the restart is document 2.
  EXPECT_EQ(document(2)["status"], "completed");
  c.TermSDK();
}

}  // namespace
