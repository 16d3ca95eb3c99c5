// The layer's spooler calls over a private CUPS (testbed/cups): printers as
// the SDK sees them, what their devices can do, and jobs to their end,
// including the ways the trial of this machine saw them go wrong.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cups/cups.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/dynlib/Library.h"
#include "platform/spooler/CupsDevice.h"
#include "platform/spooler/CupsJob.h"
#include "platform/spooler/DriverItems.h"
#include "platform/spooler/JobClock.h"
#include "platform/spooler/PrinterDatabase.h"
#include "platform/text/Utf.h"
#include "platform/win32/WinGdi.h"
#include "platform/win32/WinGdiPlus.h"
#include "platform/win32/WinSpool.h"
#include "testbed/cups/CupsTestBed.h"
#include "testbed/services/ServiceProcess.h"
#include "ImagingFixtures.h"

namespace {

namespace fs = std::filesystem;
namespace w32 = platform::win32;
namespace cups = platform::spooler::cups;
using testbed::cups::CupsTestBed;

// One CUPS serves the whole suite, so queues and printed documents outlive the test that made
// them. Tests that run after others have printed must therefore compare with a count taken
// beforehand.
CupsTestBed* bed = nullptr;

// Starts the shared CUPS once and resets what a test may change, the engine mode and the settings
// file, before each case. The helpers wrap the spooler calls so that the tests can work with UTF-8
// names and with vectors that own the returned records.
class CupsSpooler : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bed = new CupsTestBed;
    std::string error;
    ASSERT_TRUE(bed->start({}, error)) << error;
  }
  static void TearDownTestSuite() {
    delete bed;
    bed = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(bed, nullptr);
    // The mode and the settings stay as the last test left them, so both are reset here; otherwise
    // a slow engine or a short timeout would carry over into the next case.
    bed->setEngineMode("");
    settings({});
  }
  // The layer's settings for this case, CUPS chosen.
  static void settings(nlohmann::json extra) {
    // The argument is a copy, and an empty one starts as JSON null, which turns into an object at
    // the first key. The file is written whole, so a later call drops the extra keys of an earlier
    // one.
    extra["spooler"] = "cups";
    extra["cupsDriverFolder"] = driverFolder();
    std::ofstream(bed->folder() + "/home/data/Orvane/platform.json") << extra.dump();
  }
  // The build's driver of driverless queues.
  static std::string driverFolder() {
    const char* build = std::getenv("ORVANE_BUILD_DIR");
    return std::string(build ? build : ".") + "/lib/orvcups";
  }
  // The records hold pointers to strings inside the buffer, so the caller must keep it alive and
  // unchanged while it reads them; using it for another call invalidates the earlier records. The
  // result is empty both when there are no printers and when the second call fails.
  static std::vector<w32::PRINTER_INFO_2W> enumerate(std::vector<uint8_t>& buffer) {
    w32::DWORD needed = 0, count = 0;
    w32::EnumPrintersW(w32::PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    buffer.assign(needed, 0);
    if (!w32::EnumPrintersW(w32::PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) return {};
    const auto* first = reinterpret_cast<const w32::PRINTER_INFO_2W*>(buffer.data());
    return {first, first + count};
  }
  static std::string text(const char16_t* w) { return w ? platform::text::utf16ToUtf8(w) : ""; }
  // Returns null on failure and leaves the last error for the caller to read. A handle that is
  // returned belongs to the caller, who closes it.
  static w32::HANDLE open(const std::string& name) {
    std::u16string wide = platform::text::utf8ToUtf16(name);
    w32::HANDLE h = nullptr;
    return w32::OpenPrinterW(wide.data(), &h, nullptr) ? h : nullptr;
  }
  // Read in binary mode, since the job is bytes and not lines of text. A file that cannot be
  // opened gives an empty string.
  static std::string rawJob() {
    const char* source = std::getenv("ORVANE_SOURCE_DIR");
    std::ifstream in(std::string(source ? source : ".") + "/testbed/printer/fuzz/corpus/raw_job_fuzz/job-1",
                     std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // The printer's driver record at `level`; empty when it cannot be read.
  static std::vector<uint8_t> driverRecord(const std::string& printer, w32::DWORD level) {
    // The record's pointers lead into the vector's own memory. Returning the vector keeps that
    // memory block, so they stay valid; a copy of the vector would hold pointers into the
    // original.
    w32::HANDLE h = open(printer);
    if (h == nullptr) return {};
    w32::DWORD needed = 0;
    w32::GetPrinterDriverW(h, nullptr, level, nullptr, 0, &needed);
    std::vector<uint8_t> driver(needed);
    if (!w32::GetPrinterDriverW(h, nullptr, level, driver.data(), needed, &needed)) driver.clear();
    w32::ClosePrinter(h);
    return driver;
  }
  // Prints `bytes` as a raw document; the handle's printer and the call's answer.
  static bool printRaw(const std::string& printer, const std::string& bytes, w32::DWORD& error) {
    // Each step runs only if the one before it succeeded, in the order the spooler needs:
    // document, page, bytes, end of page, end of document. A failed step skips the rest, so the
    // last error is that of the step that failed.
    w32::HANDLE h = open(printer);
    if (h == nullptr) return error = w32::GetLastError(), false;
    std::u16string name = u"raw job", type = u"RAW";
    w32::DOC_INFO_1W info{name.data(), nullptr, type.data()};
    bool ok = w32::StartDocPrinterW(h, 1, reinterpret_cast<w32::LPBYTE>(&info)) != 0;
    w32::DWORD written = 0;
    ok = ok && w32::StartPagePrinter(h) && w32::WritePrinter(h, const_cast<char*>(bytes.data()),
                                                              static_cast<w32::DWORD>(bytes.size()), &written) &&
         w32::EndPagePrinter(h) && w32::EndDocPrinter(h);
    // Read before the handle is closed, because closing may set another last error.
    error = ok ? 0 : w32::GetLastError();
    w32::ClosePrinter(h);
    return ok;
  }
  // The queue's jobs that have not ended.
  static int unfinishedJobs() {
    // A null name asks for the jobs of all queues, and the zero for those of all users. The call
    // answers -1 when the server cannot be asked, so a comparison with 0 does not mistake a
    // failure for an empty queue.
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(n, jobs);
    return n;
  }
  // A small photo, as the photo printer takes it.
  static std::string jpeg() { return imagingfixtures::jpeg(64, 48); }
  // Dereferences the result without a check, so the photo queue must exist when this is called.
  static platform::spooler::PrinterRecord photo() { return *platform::spooler::findPrinter(testbed::cups::kPhotoName); }
};

TEST_F(CupsSpooler, EveryDestinationIsAPrinterNamedAsTheUserSeesIt) {
  std::vector<uint8_t> buffer;
  const auto printers = enumerate(buffer);
  ASSERT_GE(printers.size(), 2u);
  // Looking up a name that is missing adds an empty driver name, so an absent printer shows as a
  // failed comparison below and not as a crash.
  std::map<std::string, std::string> drivers;
  for (const auto& p : printers) drivers[text(p.pPrinterName)] = text(p.pDriverName);
  // A driverless queue calls itself after the standard it speaks: the name is the device's.
  EXPECT_EQ(drivers[testbed::cups::kPhotoName], "Orvane PX-P100");
  EXPECT_EQ(drivers[testbed::cups::kRawName], "Local Raw Printer");

  char16_t name[256];
  // The size counts characters, not bytes.
  w32::DWORD size = 256;
  ASSERT_TRUE(w32::GetDefaultPrinterW(name, &size));
  EXPECT_EQ(text(name), testbed::cups::kPhotoName);

  // Names with spaces open, either way of writing them, and so does the queue name.
  for (const std::string& n : std::vector<std::string>{testbed::cups::kPhotoName, "orvane px-p100 (studio)", testbed::cups::kPhotoQueue}) {
    // Level 6 is read because the maker's name is not part of the level 2 and 3 records.
    const std::vector<uint8_t> driver = driverRecord(n, 6);
    ASSERT_FALSE(driver.empty()) << n;
    EXPECT_EQ(text(reinterpret_cast<const w32::DRIVER_INFO_6W*>(driver.data())->pszMfgName), "Orvane");
  }
}

TEST_F(CupsSpooler, CapabilitiesComeFromTheDeviceNotTheQueuesCopy) {
  std::u16string name = platform::text::utf8ToUtf16(testbed::cups::kPhotoName);
  // Without an output buffer the call answers a number: the count of entries for a list such as
  // the papers, or the value itself for one such as the copies.
  const auto count = [&](w32::WORD what) { return w32::DeviceCapabilitiesW(name.c_str(), nullptr, what, nullptr, nullptr); };
  // The queue says 1-9999 copies and 600 dpi only.
  EXPECT_EQ(count(w32::DC_COPIES), 99);
  ASSERT_EQ(count(w32::DC_ENUMRESOLUTIONS), 3);
  // Each resolution is a horizontal and a vertical value, so three resolutions fill six numbers.
  std::vector<w32::LONG> dpi(6);
  // The output parameter has a string type whatever the query writes, hence the casts here and
  // below.
  w32::DeviceCapabilitiesW(name.c_str(), nullptr, w32::DC_ENUMRESOLUTIONS, reinterpret_cast<w32::LPWSTR>(dpi.data()), nullptr);
  EXPECT_EQ(dpi, (std::vector<w32::LONG>{300, 300, 600, 600, 1200, 1200}));

  // Five papers, each once: their borderless variants are a flag, not papers.
  ASSERT_EQ(count(w32::DC_PAPERS), 5);
  // The two queries write different element types, but in the same order, so one index names the
  // same paper in both. The count checked above keeps the writes within five elements.
  std::vector<w32::WORD> numbers(5);
  std::vector<w32::POINT> sizes(5);
  w32::DeviceCapabilitiesW(name.c_str(), nullptr, w32::DC_PAPERS, reinterpret_cast<w32::LPWSTR>(numbers.data()), nullptr);
  w32::DeviceCapabilitiesW(name.c_str(), nullptr, w32::DC_PAPERSIZE, reinterpret_cast<w32::LPWSTR>(sizes.data()), nullptr);
  EXPECT_EQ(numbers[3], w32::DMPAPER_A4);
  EXPECT_EQ(numbers[4], w32::DMPAPER_LETTER);
  EXPECT_GT(numbers[0], w32::DMPAPER_USER);  // 4x6 has no number of its own: found by its size
  // Sizes are in tenths of a millimetre: 4 inches are 101.6 mm, so 1016, and 6 inches are 152.4
  // mm, so 1524.
  EXPECT_EQ(sizes[0].x, 1016);
  EXPECT_EQ(sizes[0].y, 1524);
  const auto device = cups::deviceAttributes(photo());
  ASSERT_TRUE(device);
  ASSERT_EQ(device->papers.size(), 5u);
  EXPECT_TRUE(device->papers[0].borderless && device->papers[0].bordered);
  EXPECT_FALSE(device->papers[4].borderless);

  EXPECT_EQ(count(w32::DC_BINS), 2);
  EXPECT_EQ(count(w32::DC_COLORDEVICE), 1);
  EXPECT_EQ(count(w32::DC_DUPLEX), 0);
  EXPECT_GE(count(w32::DC_PERSONALITY), 3);  // its formats

  // The device mode's default paper is the device's (4x6), and copies stay within its 99.
  w32::HANDLE h = open(testbed::cups::kPhotoName);
  // With no mode flags the call answers the bytes a device mode takes for this printer. Both
  // buffers use that number, since a driver may need more than the public structure.
  const w32::LONG bytes = w32::DocumentPropertiesW(nullptr, h, nullptr, nullptr, nullptr, 0);
  std::vector<uint8_t> in(bytes), out(bytes);
  auto* dm = reinterpret_cast<w32::DEVMODEW*>(in.data());
  ASSERT_EQ(w32::DocumentPropertiesW(nullptr, h, nullptr, dm, nullptr, w32::DM_OUT_BUFFER), w32::IDOK);
  EXPECT_EQ(dm->dmPaperSize, numbers[0]);
  dm->dmCopies = 500;
  // The field flags say which members of the input count. Only the copies are merged here, and 500
  // is brought down to the device's 99.
  dm->dmFields = w32::DM_COPIES;
  auto* merged = reinterpret_cast<w32::DEVMODEW*>(out.data());
  ASSERT_EQ(w32::DocumentPropertiesW(nullptr, h, nullptr, merged, dm, w32::DM_IN_BUFFER | w32::DM_OUT_BUFFER), w32::IDOK);
  EXPECT_EQ(merged->dmCopies, 99);
  w32::ClosePrinter(h);
}

TEST_F(CupsSpooler, RawDocumentsGoToRawQueuesOnly) {
  w32::DWORD error = 0;
  ASSERT_TRUE(printRaw(testbed::cups::kRawName, rawJob(), error)) << error;
  const auto records = bed->rawJobRecords();
  // An exact count over the shared CUPS, like the zero photo documents below: this test has to run
  // before any other test that prints to either queue.
  ASSERT_EQ(records.size(), 1u);
  nlohmann::json record = nlohmann::json::parse(std::ifstream(records[0] + "/record.json"));
  EXPECT_EQ(record["result"], "printed");

  // Printer-command bytes on a driverless queue would be printed as text or lost.
  EXPECT_FALSE(printRaw(testbed::cups::kPhotoName, rawJob(), error));
  EXPECT_EQ(error, w32::ERROR_NOT_SUPPORTED);
  EXPECT_EQ(bed->photoDocuments().size(), 0u);
}

// Each way a job fails ends in an error within its bound, never "printed",
// and leaves nothing of the job in the queue.
TEST_F(CupsSpooler, FailingJobsEndInAnErrorWithinTheirBound) {
  const std::string bytes = jpeg();
  // The photo printer's driver on a port where nothing listens.
  std::string out;
  // The queue stays for the rest of the suite, so later tests cannot rely on a fixed number of
  // printers.
  ASSERT_TRUE(bed->admin({"lpadmin", "-p", "Down", "-E", "-v",
                          "ipp://localhost:" + std::to_string(testbed::services::freeLoopbackPort()) +
                              "/ipp/print?contimeout=1",
                          "-P", bed->folder() + "/etc/ppd/Photo_Printer.ppd", "-D", "Down Printer"},
                         out))
      << out;
  // The flag decides which members are used: a raw case needs the bytes and leaves the queue null,
  // the others need the queue and send the photo.
  struct Case {
    const char* name;
    const char* engine;  // the IPP printer's engine mode
    bool raw;            // through the raw queue instead
    const char* queue;   // the driverless queue's printer name
    const char* bytes;   // raw bytes; null for the photo
    const char* text;    // in the answer: the printer's own words where it has some
  } cases[] = {
      {"a paper jam", "jam", false, testbed::cups::kPhotoName, nullptr, "Paper jam in the rear tray"},
      {"a refusal of the printer", "refuse", false, testbed::cups::kPhotoName, nullptr, "The printer refused the job"},
      {"a printer that is down", "", false, "Down Printer", nullptr, "not responding"},
      {"a refusal of the simulated printer", "", true, nullptr, "no printer command", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set for each case, also with the empty mode, so that the refusal of one case does not reach
    // into the next.
    bed->setEngineMode(c.engine);
    if (c.raw) {
      w32::DWORD error = 0;
      EXPECT_FALSE(printRaw(testbed::cups::kRawName, c.bytes, error));
      // A raw case is judged by its error code alone, as the spooler calls give no text.
      EXPECT_EQ(error, w32::ERROR_PRINT_CANCELLED);
    } else {
      cups::StartFailure failure{};
      std::string why;
      auto job = cups::CupsJob::start(*platform::spooler::findPrinter(c.queue), c.name, "image/jpeg", {}, failure, why);
      ASSERT_TRUE(job) << why;
      // The write must succeed even where the job is bound to fail: CUPS takes the document first,
      // and the jam, the refusal or the dead port shows up in finish.
      ASSERT_TRUE(job->write(bytes.data(), bytes.size()));
      const cups::JobEnd end = job->finish();
      EXPECT_FALSE(end.printed);
      EXPECT_NE(end.text.find(c.text), std::string::npos) << end.text;

    }
    // The count covers all queues, so a job left behind by one case would also fail the cases
    // after it.
    EXPECT_EQ(unfinishedJobs(), 0);
  }
}

// A solid square of `colour` drawn at the printable area's corner.
void drawSquare(w32::HDC dc, const std::string& image, imagingfixtures::Rgb colour) {
  // Eight by eight pixels are enough for a plain colour, which the stretch below enlarges to 100
  // by 100 device pixels. A failed ASSERT in this helper leaves the helper only; the calling test
  // goes on and fails at its pixel checks.
  imagingfixtures::writeFile(image, imagingfixtures::png(8, 8, {}, [&](uint32_t, uint32_t) { return colour; }));
  w32::GpBitmap* bitmap = nullptr;
  ASSERT_EQ(w32::GdipCreateBitmapFromFile(platform::text::utf8ToUtf16(image).c_str(), &bitmap), w32::Ok);
  w32::HBITMAP hbitmap = nullptr;
  ASSERT_EQ(w32::GdipCreateHBITMAPFromBitmap(bitmap, &hbitmap, 0xFFFFFFFF), w32::Ok);
  // The GDI bitmap is an object of its own, so the image it was made from can go before the
  // drawing.
  w32::GdipDisposeImage(w32::asImage(bitmap));
  w32::HDC memory = w32::CreateCompatibleDC(dc);
  w32::HGDIOBJ previous = w32::SelectObject(memory, hbitmap);
  EXPECT_TRUE(w32::StretchBlt(dc, 0, 0, 100, 100, memory, 0, 0, 8, 8, w32::SRCCOPY));
  // The old bitmap is selected back first, because a bitmap that is still selected into a device
  // context cannot be deleted.
  w32::SelectObject(memory, previous);
  w32::DeleteObject(hbitmap);
  w32::DeleteDC(memory);
}

// The job attributes the photo printer's engine saw with a document.
std::string environmentOf(const std::string& document) {
  // Swaps the last four characters, a dot and three letters, for the new ending: page.jpg becomes
  // page.env. A missing file reads as an empty string, so a test should look for something that
  // must be there before it checks that something else is absent.
  std::ifstream env(document.substr(0, document.size() - 4) + ".env");
  return {std::istreambuf_iterator<char>(env), std::istreambuf_iterator<char>()};
}

// Colours alike within what a JPEG of a photo's quality changes.
bool alike(imagingfixtures::Rgb a, imagingfixtures::Rgb b) {
  // The bytes are widened to int, so the difference can be negative before its absolute value is
  // taken. With a limit of 24 per channel, 200 and 224 are alike, 200 and 225 are not.
  const auto near = [](uint8_t x, uint8_t y) { return std::abs(int(x) - int(y)) <= 24; };
  return near(a[0], b[0]) && near(a[1], b[1]) && near(a[2], b[2]);
}

TEST_F(CupsSpooler, DrawnPagesGoAsOneRasterDocumentPaddedToTheSheetInOrder) {
  std::u16string name = platform::text::utf8ToUtf16(testbed::cups::kPhotoName);
  // Eight places are more than the five papers this device reports.
  std::vector<w32::WORD> papers(8);
  w32::DeviceCapabilitiesW(name.c_str(), nullptr, w32::DC_PAPERS, reinterpret_cast<w32::LPWSTR>(papers.data()), nullptr);
  const w32::WORD fourBySix = papers[0];
  w32::DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  // Only the paper is marked as set; the rest comes from the driver's defaults, among them the 600
  // dpi checked below.
  dm.dmFields = w32::DM_PAPERSIZE;
  dm.dmPaperSize = static_cast<int16_t>(fourBySix);
  w32::HDC dc = w32::CreateDCW(u"WINSPOOL", name.c_str(), nullptr, &dm);
  ASSERT_NE(dc, nullptr);
  // The left margin in pixels, read once while the page is upright. It also serves as the top
  // margin and for the turned page, so the checks rely on margins that are about equal on the
  // sides they touch.
  const int dpi = w32::GetDeviceCaps(dc, w32::LOGPIXELSX), margin = w32::GetDeviceCaps(dc, w32::PHYSICALOFFSETX);
  EXPECT_EQ(dpi, 600);
  w32::DOCINFOW info{sizeof(w32::DOCINFOW), u"Three pages", nullptr, nullptr, 0};
  // Earlier tests have left documents on the shared printer, so the new one is counted from here.
  const size_t before = bed->photoDocuments().size();
  ASSERT_GT(w32::StartDocW(dc, &info), 0);
  const imagingfixtures::Rgb red{255, 0, 0}, blue{0, 0, 255}, green{0, 200, 0};
  // The third page is landscape: drawn across the sheet, it is turned onto it.
  const std::pair<imagingfixtures::Rgb, bool> drawn[] = {{red, false}, {blue, false}, {green, true}};
  for (const auto& [colour, landscape] : drawn) {
    // Both fields are marked on each pass, so a page's orientation does not depend on the page
    // before it. The reset has to come between pages, as a device context cannot be reset while a
    // page is open; on success it answers the same handle.
    dm.dmFields = w32::DM_PAPERSIZE | w32::DM_ORIENTATION;
    dm.dmOrientation = landscape ? w32::DMORIENT_LANDSCAPE : w32::DMORIENT_PORTRAIT;
    ASSERT_EQ(w32::ResetDCW(dc, &dm), dc);
    EXPECT_EQ(w32::GetDeviceCaps(dc, w32::PHYSICALWIDTH) > w32::GetDeviceCaps(dc, w32::PHYSICALHEIGHT), landscape);
    ASSERT_GT(w32::StartPage(dc), 0);
    // All pages use the same image file, which is rewritten with each colour; the previous page
    // has already been drawn from it.
    drawSquare(dc, bed->folder() + "/square.png", colour);
    ASSERT_GT(w32::EndPage(dc), 0);
  }
  ASSERT_GT(w32::EndDoc(dc), 0);
  w32::DeleteDC(dc);

  const auto documents = bed->photoDocuments();
  ASSERT_EQ(documents.size(), before + 1) << "one document for the whole job";
  const auto pages = testbed::cups::readSheets(documents.back());
  ASSERT_EQ(pages.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const testbed::cups::Sheet& h = pages[i];
    // Holds for the landscape page too: 4 by 6 inches at 600 dpi are 2400 by 3600 pixels for all
    // three.
    EXPECT_EQ(h.width, 4u * 600) << "the sheet stays upright";
    EXPECT_EQ(h.height, 6u * 600);
    EXPECT_EQ(h.dpi, 600u);
    const auto at = [&](int x, int y) {
      // Rows follow each other without padding, three bytes to a pixel: on a sheet 2400 wide, the
      // point (10, 2) starts at byte (2 * 2400 + 10) * 3 = 14430.
      const uint8_t* p = &h.rgb[(size_t(y) * h.width + size_t(x)) * 3];
      return imagingfixtures::Rgb{p[0], p[1], p[2]};
    };
    // Where a point of the page lands: on a turned page, its top left is the sheet's bottom left.
    const auto onSheet = [&](int x, int y) { return drawn[i].second ? at(y, int(h.height) - 1 - x) : at(x, y); };
    const imagingfixtures::Rgb white{255, 255, 255};
    // The square covers 100 pixels from the margin on, so 10 and 90 lie within it and 150 lies
    // outside. On the turned page, whose sheet is 3600 high, a page point (10, 150) is looked up
    // at sheet point (150, 3600 - 1 - 10) = (150, 3589).
    EXPECT_EQ(onSheet(margin + 10, margin + 10), drawn[i].first) << "page " << i + 1;
    EXPECT_EQ(onSheet(margin + 90, margin + 90), drawn[i].first) << "page " << i + 1;
    EXPECT_EQ(onSheet(margin / 2, margin / 2), white) << "the padding is paper";
    EXPECT_EQ(onSheet(margin + 150, margin + 150), white);
    EXPECT_EQ(onSheet(margin + 10, margin + 150), white) << "page " << i + 1 << ", not mirrored";
  }
  // The two texts that must be present are looked for first; they prove that the file was read,
  // without which the absence of a zero margin would mean nothing.
  const std::string said = environmentOf(documents.back());
  EXPECT_NE(said.find("CONTENT_TYPE=image/pwg-raster"), std::string::npos) << said;
  EXPECT_NE(said.find("na_index-4x6_4x6in"), std::string::npos) << said;
  EXPECT_EQ(said.find("margin=0"), std::string::npos) << "with borders: " << said;

  // A paper the device has not (A3) never becomes a job: CUPS would print it on the default paper.
  dm.dmPaperSize = w32::DMPAPER_A3;
  // The device mode keeps the landscape setting of the last page; only the paper differs. The
  // device context itself is still created, and the refusal comes when the document starts.
  w32::HDC a3 = w32::CreateDCW(u"WINSPOOL", name.c_str(), nullptr, &dm);
  ASSERT_NE(a3, nullptr);
  EXPECT_EQ(w32::StartDocW(a3, &info), w32::SP_ERROR);
  EXPECT_EQ(w32::GetLastError(), w32::ERROR_INVALID_PARAMETER);
  w32::DeleteDC(a3);
  EXPECT_EQ(unfinishedJobs(), 0);

  // Pages are no printer commands: a raw queue does not take them.
  w32::HDC raw = w32::CreateDCW(u"WINSPOOL", platform::text::utf8ToUtf16(testbed::cups::kRawName).c_str(), nullptr, nullptr);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(w32::StartDocW(raw, &info), w32::SP_ERROR);
  EXPECT_EQ(w32::GetLastError(), w32::ERROR_NOT_SUPPORTED);
  w32::DeleteDC(raw);
}

// The extension interface as the print SDK calls it.
using WrapOpen = void* (*)(void*, const char*, const char*, int32_t, int32_t, int32_t);
using WrapClose = int32_t (*)(void*);
using WrapDeviceMode = int32_t (*)(void*, void*, const char*, const char*, int32_t, int32_t, w32::DEVMODEW*, void*,
                                   int32_t);

TEST_F(CupsSpooler, ADriverlessQueueIsServedByTheLayersDriverFromItsDevice) {
  namespace item = platform::spooler::item;
  const std::string library = driverFolder() + "/libORVCUPS.so";
  // The driver's record names the library as its file, and only for a driverless queue.
  for (const auto& [printer, path] : std::vector<std::pair<std::string, std::string>>{
           {testbed::cups::kPhotoName, library}, {testbed::cups::kRawName, ""}}) {
    const std::vector<uint8_t> driver = driverRecord(printer, 2);
    ASSERT_FALSE(driver.empty()) << printer;
    // The text helper turns a null pointer into an empty string, so for the raw queue a null path
    // and an empty one both pass.
    const auto* record = reinterpret_cast<const w32::DRIVER_INFO_2W*>(driver.data());
    EXPECT_EQ(text(record->pDriverPath), path) << printer;
    // Its time tells the SDK when to read the driver's capabilities again.
    EXPECT_EQ(text(record->pDataFile), path) << printer;
  }

  // The device context's private escape answers the library's path.
  const std::u16string name = platform::text::utf8ToUtf16(testbed::cups::kPhotoName);
  // Gives three kinds of answer: a fixed text when there is no device context, an empty string
  // when the escape is not supported or fails, and otherwise the path. The first keeps a failed
  // context from passing as a raw queue without a driver.
  const auto escapePath = [](const std::string& printer) -> std::string {
    w32::HDC dc = w32::CreateDCW(u"WINSPOOL", platform::text::utf8ToUtf16(printer).c_str(), nullptr, nullptr);
    if (dc == nullptr) return "no context";
    const uint32_t escape = 0xB272C4, query[4] = {16, 0x76717865, 0x00010000, 32};
    std::string answer;
    // This query takes the number of the escape as its input and answers a positive value when the
    // escape is supported.
    if (w32::ExtEscape(dc, w32::QUERYESCSUPPORT, 4, reinterpret_cast<const char*>(&escape), 0, nullptr) > 0) {
      // Asked twice, like the other calls: first without a buffer for the size in bytes, then for
      // the path. A UTF-16 unit takes two bytes, so an answer of 80 makes a string of 40 units.
      const int size = w32::ExtEscape(dc, escape, sizeof query, reinterpret_cast<const char*>(query), 0, nullptr);
      std::u16string path(size > 0 ? size / 2 : 0, u'\0');
      if (size > 0 && w32::ExtEscape(dc, escape, sizeof query, reinterpret_cast<const char*>(query), size,
                                     reinterpret_cast<char*>(path.data())) == size)
        answer = platform::text::utf16ToUtf8(path.c_str());
    }
    w32::DeleteDC(dc);
    return answer;
  };
  EXPECT_EQ(escapePath(testbed::cups::kPhotoName), library);
  EXPECT_EQ(escapePath(testbed::cups::kRawName), "");

  // The function pointers and the session live in this library, so it has to stay loaded until the
  // session is closed at the end of the test.
  platform::dynlib::Library driver;
  ASSERT_TRUE(driver.open(library)) << driver.error();
  const auto wrapOpen = driver.function<WrapOpen>("EXTDDIWrapOpen");
  const auto wrapClose = driver.function<WrapClose>("EXTDDIWrapClose");
  const auto deviceMode = driver.function<WrapDeviceMode>("EXTDDIWrapKQDeviceMode");
  ASSERT_TRUE(wrapOpen && wrapClose && deviceMode);
  EXPECT_EQ(wrapOpen(nullptr, testbed::cups::kRawName, "", 1, 0, 0), nullptr) << "a raw queue has no driver";
  EXPECT_EQ(wrapOpen(nullptr, "No Such Printer", "", 1, 0, 0), nullptr);
  void* session = wrapOpen(nullptr, testbed::cups::kPhotoName, "", 1, 0, 0);
  ASSERT_NE(session, nullptr);
  // One array serves as input and output. It is grown to the larger of the two, passed with its
  // size in bytes, and cut to the wanted number of values afterwards. A refused call gives no
  // value, while a successful call with nothing to return gives an empty list, which still counts
  // as true in the assertions below.
  const auto call = [&](int32_t function, int32_t number, w32::DEVMODEW* dm, std::vector<int32_t> in,
                        size_t out) -> std::optional<std::vector<int32_t>> {
    in.resize(std::max(in.size(), out));
    if (deviceMode(session, nullptr, testbed::cups::kPhotoName, "", function, number, dm, in.data(),
                   static_cast<int32_t>(in.size() * 4)) != item::kOk)
      return std::nullopt;
    in.resize(out);
    return in;
  };
  const auto size = call(item::kFuncDevModeSize, item::kDevMode, nullptr, {}, 1);
  ASSERT_TRUE(size);
  std::vector<uint8_t> block(static_cast<size_t>((*size)[0]));
  // Called without the helper, because the default device mode is a block of bytes and not a list
  // of numbers.
  ASSERT_EQ(deviceMode(session, nullptr, testbed::cups::kPhotoName, "", item::kFuncDefault, item::kDevMode, nullptr,
                       block.data(), static_cast<int32_t>(block.size())),
            item::kOk);
  auto* dm = reinterpret_cast<w32::DEVMODEW*>(block.data());

  std::vector<w32::WORD> papers(8);
  w32::DeviceCapabilitiesW(name.c_str(), nullptr, w32::DC_PAPERS, reinterpret_cast<w32::LPWSTR>(papers.data()), nullptr);
  const int32_t fourBySix = papers[0];
  // An expected value of none means that the driver must refuse the call. The borderless area is
  // in hundredths of a millimetre: 4 by 6 inches are 101.6 by 152.4 mm, so 10160 by 15240.
  struct Case {
    const char* what;
    int32_t function, number;
    std::vector<int32_t> in;
    size_t out;
    std::optional<std::vector<int32_t>> expected;
  } cases[] = {
      {"the interface version", item::kFuncGet, item::kVersion, {}, 1, {{0x00010000}}},
      {"a quality per resolution of the device", item::kFuncList, item::kPrintQuality, {}, 3, {{1, 2, 3}}},
      {"the device's default resolution", item::kFuncGet, item::kPrintQuality, {}, 1, {{2}}},
      {"its media types", item::kFuncList, item::kMediaType, {}, 2, {{0, 149}}},
      {"borders on or off", item::kFuncList, item::kEdgeToEdge, {}, 2, {{0, 1}}},
      {"the whole 4x6 sheet without borders", item::kFuncGet, item::kBorderlessArea, {}, 4,
       {{0, 0, 10160, 15240}}},
      {"no two-sided printing", item::kFuncCount, item::kDuplex, {}, 1, {{0}}},
      {"the maker's value of 4x6", item::kFuncConvert, item::kPaperSize, {52}, 1, {{fourBySix}}},
      {"the maker's value of A4", item::kFuncConvert, item::kPaperSize, {3}, 1, {{w32::DMPAPER_A4}}},
      {"a paper the device has not (A3)", item::kFuncConvert, item::kPaperSize, {5}, 1, std::nullopt},
      {"a quality the device has not", item::kFuncSet, item::kPrintQuality, {4}, 0, std::nullopt},
  };
  // The cases share one device mode. The single one that sets a value is expected to be refused,
  // so the defaults are still in place afterwards.
  for (const Case& c : cases) EXPECT_EQ(call(c.function, c.number, dm, c.in, c.out), c.expected) << c.what;

  // What is set in the device mode is what the device context prints with.
  ASSERT_TRUE(call(item::kFuncSet, item::kPrintQuality, dm, {3}, 0));
  ASSERT_TRUE(call(item::kFuncSet, item::kEdgeToEdge, dm, {1}, 0));
  w32::HDC dc = w32::CreateDCW(u"WINSPOOL", name.c_str(), nullptr, dm);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(w32::GetDeviceCaps(dc, w32::LOGPIXELSX), 1200);
  EXPECT_EQ(w32::GetDeviceCaps(dc, w32::PHYSICALOFFSETX), 0);
  w32::DeleteDC(dc);
  // The session is closed by hand, before the library object goes out of scope.
  EXPECT_EQ(wrapClose(session), 1);
}

TEST_F(CupsSpooler, OneBorderlessPageGoesAsAJpegOfTheWholeSheet) {
  const std::u16string name = platform::text::utf8ToUtf16(testbed::cups::kPhotoName);
  w32::HANDLE h = open(testbed::cups::kPhotoName);
  const w32::LONG bytes = w32::DocumentPropertiesW(nullptr, h, nullptr, nullptr, nullptr, 0);
  // Sized by the driver's answer and not by the public structure, so there is room for the private
  // value set below.
  std::vector<uint8_t> mode(bytes);
  auto* dm = reinterpret_cast<w32::DEVMODEW*>(mode.data());
  // The defaults go in first; filling the device mode later would overwrite the private value.
  ASSERT_EQ(w32::DocumentPropertiesW(nullptr, h, nullptr, dm, nullptr, w32::DM_OUT_BUFFER), w32::IDOK);
  w32::ClosePrinter(h);
  // Edge to edge, as the driver's item sets it in the device mode.
  *platform::spooler::privateValue(dm, platform::spooler::item::kEdgeToEdge) = 1;
  w32::HDC dc = w32::CreateDCW(u"WINSPOOL", name.c_str(), nullptr, dm);
  ASSERT_NE(dc, nullptr);
  // With no offset the page starts at the corner of the sheet, so the points checked below carry
  // no margin.
  EXPECT_EQ(w32::GetDeviceCaps(dc, w32::PHYSICALOFFSETX), 0);
  w32::DOCINFOW info{sizeof(w32::DOCINFOW), u"One photo", nullptr, nullptr, 0};
  ASSERT_GT(w32::StartDocW(dc, &info), 0);
  ASSERT_GT(w32::StartPage(dc), 0);
  const imagingfixtures::Rgb green{0, 200, 0}, white{255, 255, 255};
  drawSquare(dc, bed->folder() + "/square.png", green);
  ASSERT_GT(w32::EndPage(dc), 0);
  ASSERT_GT(w32::EndDoc(dc), 0);
  w32::DeleteDC(dc);

  // The printer takes JPEG: a photo's sheet in a fraction of the raster's bytes.
  const std::string document = bed->photoDocuments().back();
  const std::string said = environmentOf(document);
  EXPECT_NE(said.find("CONTENT_TYPE=image/jpeg"), std::string::npos) << said;
  EXPECT_NE(said.find("media-top-margin=0"), std::string::npos) << "the borderless variant: " << said;
  const auto sheets = testbed::cups::readSheets(document);
  ASSERT_EQ(sheets.size(), 1u);
  const testbed::cups::Sheet& sheet = sheets[0];
  EXPECT_EQ(sheet.width, 4u * 600);
  EXPECT_EQ(sheet.height, 6u * 600);
  const auto at = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = &sheet.rgb[(size_t(y) * sheet.width + x) * 3];
    return imagingfixtures::Rgb{p[0], p[1], p[2]};
  };
  // JPEG changes colours slightly, hence a comparison with a tolerance. The square's edge at 100
  // lies in the 16-pixel block from 96 to 111, and the points at 10, 90 and 150 lie in other
  // blocks, away from the blur along the edge.
  EXPECT_TRUE(alike(at(10, 10), green)) << "the page's corner is the sheet's";
  EXPECT_TRUE(alike(at(90, 90), green));
  EXPECT_TRUE(alike(at(150, 150), white));
}

// A clock that runs ahead of real time: a sleep adds its full length to the count but waits one
// millisecond. A hundred sleeps of 50 ms reach a bound of 5000 in roughly a tenth of a second.
class SteppingClock : public platform::spooler::JobClock {
 public:
  void sleep(uint32_t ms) override {
    now_ += ms;
    // The short real wait gives the CUPS processes time to work between two looks at the job.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  uint64_t now() const override { return now_; }

 private:
  uint64_t now_ = 0;
};

TEST_F(CupsSpooler, AJobPastItsBoundIsCancelled) {
  bed->setEngineMode("slow");
  settings({{"cupsJobTimeoutMs", 5000}});
  // Declared before the object that installs it, and so destroyed after it. The job is started
  // later still, so that its whole life is timed by this clock.
  SteppingClock clock;
  platform::spooler::ScopedJobClock scoped(clock);
  cups::StartFailure failure{};
  std::string why;
  auto job = cups::CupsJob::start(photo(), "photo", "image/jpeg", {}, failure, why);
  ASSERT_TRUE(job) << why;
  const std::string bytes = jpeg();
  ASSERT_TRUE(job->write(bytes.data(), bytes.size()));
  const cups::JobEnd end = job->finish();
  EXPECT_FALSE(end.printed);
  // Shows that the job ran up to its bound; a failure for another reason would have ended it at an
  // earlier time.
  EXPECT_GE(clock.now(), 5000u) << end.text;
  EXPECT_EQ(unfinishedJobs(), 0);
}

TEST_F(CupsSpooler, WhatCannotPrintIsRefusedBeforeAJobExists) {
  // A case without a paper passes a null pointer to start, which leaves the paper unspecified.
  struct Case {
    const char* name;
    const char* format;
    std::optional<cups::JobPaper> paper;
    cups::StartFailure expected;
  } cases[] = {
      {"a format the queue does not take", "application/x-no-such-format", std::nullopt,
       cups::StartFailure::FormatRefused},
      // CUPS takes this one and prints on the printer's default paper.
      {"letter without borders", "image/jpeg", cups::JobPaper{"na_letter_8.5x11in", true},
       cups::StartFailure::PaperRefused},
      {"a paper the printer has not", "image/jpeg", cups::JobPaper{"iso_a3_297x420mm", false},
       cups::StartFailure::PaperRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared anew for each case, so a reason left by the previous refusal cannot satisfy the
    // comparison.
    cups::StartFailure failure{};
    std::string why;
    auto job = cups::CupsJob::start(photo(), "x", c.format, {}, failure, why, c.paper ? &*c.paper : nullptr);
    EXPECT_FALSE(job);
    EXPECT_EQ(failure, c.expected);
    EXPECT_EQ(unfinishedJobs(), 0);
  }
  // 4x6 without borders is offered.
  cups::StartFailure failure{};
  std::string why;
  cups::JobPaper borderless{"na_index-4x6_4x6in", true};
  // The accepted counterpart of the borderless letter: same format and same flag, so the refusal
  // above is down to the paper.
  auto job = cups::CupsJob::start(photo(), "x", "image/jpeg", {}, failure, why, &borderless);
  EXPECT_TRUE(job) << why;
}

TEST_F(CupsSpooler, APrinterThatVanishesOrAServerThatDoesNotAnswerFailsWithTheSpoolersCodes) {
  std::string out;
  ASSERT_TRUE(bed->admin({"lpadmin", "-p", "Brief", "-E", "-v", "simport:" + bed->rawSocket(), "-m", "raw", "-D",
                          "Brief Printer"},
                         out))
      << out;
  std::vector<uint8_t> buffer;
  // Counted here because other tests may have added queues; the check after the removal expects
  // one less.
  const size_t before = enumerate(buffer).size();
  // Opened while the queue exists and kept past its removal, to show that a held handle fails when
  // the document starts, with the same code as a new open.
  w32::HANDLE held = open("Brief Printer");
  ASSERT_NE(held, nullptr);
  ASSERT_TRUE(bed->admin({"lpadmin", "-x", "Brief"}, out)) << out;
  // Gone between the list and the open, and between the open and the document.
  EXPECT_EQ(enumerate(buffer).size(), before - 1);
  EXPECT_EQ(open("Brief Printer"), nullptr);
  EXPECT_EQ(w32::GetLastError(), w32::ERROR_INVALID_PRINTER_NAME);
  std::u16string docName = u"x", type = u"RAW";
  w32::DOC_INFO_1W info{docName.data(), nullptr, type.data()};
  EXPECT_EQ(w32::StartDocPrinterW(held, 1, reinterpret_cast<w32::LPBYTE>(&info)), 0u);
  EXPECT_EQ(w32::GetLastError(), w32::ERROR_INVALID_PRINTER_NAME);
  w32::ClosePrinter(held);

  // A server that is not there, and one that takes the connection and says nothing.
  const std::string silentPath = bed->folder() + "/silent.sock";
  // Listens but does not accept. The system completes connections up to the backlog by itself, so
  // a client connects, sends its request and then waits for an answer that does not come.
  const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The structure was zeroed and the copy stops one byte short of its end, so the path keeps its
  // terminator.
  std::strncpy(address.sun_path, silentPath.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(silent, 8), 0);
  // Keeps the wait for the silent server short; the first path has no socket behind it and fails
  // at the connection.
  settings({{"cupsAnswerTimeoutMs", 200}});
  for (const std::string& server : std::vector<std::string>{bed->folder() + "/nobody.sock", silentPath}) {
    SCOPED_TRACE(server);
    ::setenv("CUPS_SERVER", server.c_str(), 1);
    // Makes libcups forget the server it was using, so that the next call reads the changed
    // environment variable.
    cupsSetServer(nullptr);
    // An unreachable server looks like one without printers, and the open below fails with the
    // code of an unknown name, not one of its own.
    EXPECT_EQ(enumerate(buffer).size(), 0u);
    EXPECT_EQ(open(testbed::cups::kPhotoName), nullptr);
    EXPECT_EQ(w32::GetLastError(), w32::ERROR_INVALID_PRINTER_NAME);
    char16_t name[64];
    w32::DWORD size = 64;
    EXPECT_FALSE(w32::GetDefaultPrinterW(name, &size));
  }
  ::close(silent);
  ::setenv("CUPS_SERVER", bed->serverSocket().c_str(), 1);
  // The variable and the server libcups remembers outlive this test, so both are set back to the
  // test bed for whatever runs next.
  cupsSetServer(nullptr);
}

}  // namespace
