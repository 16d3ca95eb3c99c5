// The capability of the printers without the command protocol: the driver
// cache parser, the driver-processed printer (its cache rebuilt only when the
// driver's data file changed) and the virtual printer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "PrinterTestSupport.h"
#include "printkit/printer/capability/PrinterCapability.h"
#include "printkit/printer/device/PrinterDevice.h"
#include "printkit/printer/driver/PrinterAccess.h"
#include "printkit/printer/settings/AvailableSettings.h"

namespace driver = orvane::sdk::rendering::driver;
namespace printer = orvane::sdk::rendering::printer;
namespace w32 = ::platform::win32;
using Json = nlohmann::json;

namespace {

// ORVANE_SOURCE_DIR must be set in the environment, because a std::string cannot be built from the
// null that getenv returns otherwise.
std::string fixture(const std::string& name) {
  return sdktest::readFile(std::string(std::getenv("ORVANE_SOURCE_DIR")) + "/printkit/tests/fixtures/printer/" + name);
}

// Lets a braced list be written inside the EXPECT macros: the parentheses of the call keep its
// commas from splitting the macro's arguments.
std::vector<int32_t> v(std::initializer_list<int32_t> l) { return l; }

// The modification time of a file as the stand-in spooler reports it.
w32::FILETIME fileTime(const std::string& path) {
  // Value-initialised, so a failed query reports the error and still returns a zero time instead
  // of stray memory.
  w32::WIN32_FILE_ATTRIBUTE_DATA data{};
  // Widens byte by byte, which gives the right name for ASCII paths alone.
  const std::u16string name(path.begin(), path.end());
  EXPECT_TRUE(w32::GetFileAttributesExW(name.c_str(), w32::GetFileExInfoStandard, &data)) << path;
  return data.ftLastWriteTime;
}

class DriverCapabilityParse : public sdktest::PrinterTest {};

}  // namespace

// Feeds acquire() good and damaged cache texts. A failure does not undo everything: with the
// duplex area absent the size list is already filled, while the paper records end up empty. A
// message in the log does not always mean failure either, since a refused paper key and an absent
// size list are both logged while acquire() still succeeds.
TEST_F(DriverCapabilityParse, DriverCachesOfEveryKind) {
  const struct {
    const char* name;
    std::string text;
    bool parsed;
    const char* logged;  // the failure's message, or null
    std::vector<int32_t> sizes;
    std::vector<int32_t> papers;  // the paper-size records, in key order
  } cases[] = {
      {"valid", fixture("driver_cache_photo.json"), true, nullptr, v({1, 4, 9, 30}), v({1, 30, 4, 9})},
      {"no duplex area", fixture("driver_cache_no_duplex.json"), false, "printableArea duplex is not found.",
       v({1, 4, 9, 30}), v({})},
      {"not JSON", fixture("driver_cache_not_json.txt"), false, "capability data parse error.", v({}), v({})},
      // Ids outside the tables sort after the others, as given; a key over
      // 16 bits is refused rather than read as another paper (65540 is not 4).
      {"ids outside the tables", fixture("driver_cache_outside_ids.json"), true,
       "paper size 65540 refused.", v({1, 4, 9, 200, -3}), v({300, 4})},
      {"no capability", R"({"availableList":{}})", false, "capability is not found.", v({}), v({})},
      {"a list of other numbers", R"({"capability":{"sizeList":[1.5]}})", false, "capability data parse error.",
       v({}), v({})},
      {"an area without its margins",
       R"({"capability":{"printableArea":{"border":{"4":{"width":1,"height":2}},"borderless":{},"duplex":{}}}})",
       false, "capability data parse error.", v({}), v({})},
      {"no lists at all", R"({"capability":{"printableArea":{"border":{},"borderless":{},"duplex":{}}}})", true,
       "<sizeList> is not found.", v({}), v({})},
  };
  for (const auto& c : cases) {
    printer::CPrinterCapability cap;
    // A leftover value that no case expects. It must be gone even when the text is not JSON, so
    // acquire() clears or replaces the list before it can fail.
    cap.sizeList = {77};
    EXPECT_EQ(cap.acquire(c.text), c.parsed) << c.name;
    EXPECT_EQ(cap.sizeList, c.sizes) << c.name;
    std::vector<int32_t> papers;
    // The area keys are JSON strings and are visited in text order, so paper 30 comes before 4,
    // and 300 before 4 in the fixture with outside ids.
    for (const auto& p : cap.m_PapersizeInfoList) papers.push_back(p.papersize);
    EXPECT_EQ(papers, c.papers) << c.name;
    // Read once per case: logged() hands over what was written since its last call, so a failure
    // in one case cannot be mistaken for one in the next.
    const std::string log = logged();
    if (c.logged) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << "\n" << log;
    }
    // Compares two truth values: the closing error line must appear when acquire() failed and be
    // absent when it succeeded.
    EXPECT_EQ(log.find("CPrinterCapability::acquire : parse driver capability error") != std::string::npos, !c.parsed)
        << c.name;
  }
}

TEST_F(DriverCapabilityParse, AreasAndMediaOrderOfAValidCache) {
  printer::CPrinterCapability cap;
  ASSERT_TRUE(cap.acquire(fixture("driver_cache_outside_ids.json")));
  EXPECT_EQ(cap.mediaList, v({1, 2, 70}));
  // The records follow the text order of the keys, here 300 and then 4, so index 1 is paper 4.
  const VESK_PAPERSIZE_DEPENDENT_INFO& a4 = cap.m_PapersizeInfoList.at(1);
  EXPECT_EQ(a4.printarea_border_width, 4960);
  EXPECT_EQ(a4.margin_border[1], 42);
  // A single paper may be absent from the duplex object and then keeps zeros. Even an empty duplex
  // object is accepted, as the case without lists shows.
  EXPECT_EQ(a4.printarea_duplex_width, 0) << "no duplex area for the key";
  EXPECT_EQ(cap.m_PaperSizeTable, nullptr) << "answered in the standard form";
  const Json answer = Json::parse(cap.toJsonString());
  EXPECT_EQ(answer["printableArea"]["border"]["300"]["width"], 100) << "an id outside the tables is not looked up";
}

namespace {

// A driver-processed photo printer (the test bed's full photo driver) in a
// spooler of the test's own, whose driver folder the test may touch.
class DriverPrinter : public sdktest::PrinterTest {
 protected:
  DriverPrinter() : PrinterTest(testbed::SpoolerFixture::Mode::Copy) {}
  void SetUp() override {
    PrinterTest::SetUp();
    addPhotoPrinter();
    // The file whose modification time decides whether a kept cache is still current. It lies in a
    // driver folder of this test's spooler, so touch() can change it.
    dataFile = spooler.ownDriverFolder("PHOTO") + "/ORVX.DAT";
  }
  // Makes a device as a new session would find it, with the cache text kept from an earlier one.
  // An empty text means that nothing was kept. The names and the port are filled in before
  // driverProcessModel(), which sorts the device into its kind.
  std::unique_ptr<printer::CPrinterDevice> device(const std::string& cache = {}) {
    auto d = std::make_unique<printer::CPrinterDevice>();
    d->printerNameOfDriver = d->modelName = "Orvane PX-910";
    d->portName = "USB910";
    d->driverProcessModel();
    EXPECT_TRUE(d->driverProcess);
    d->driverCapability = cache;
    return d;
  }
  // Moves the time relative to the file's present one, so successive calls add up.
  void touch(std::chrono::hours by) {
    std::filesystem::last_write_time(dataFile, std::filesystem::last_write_time(dataFile) + by);
  }
  std::string dataFile;
};

}  // namespace

TEST_F(DriverPrinter, CapabilityOfTheDriverAndOfTheVirtualPrinter) {
  const struct {
    const char* name;
    const char* printerName;
    bool virtualPrinter;
  } cases[] = {{"driver-processed", "Orvane PX-910", false}, {"virtual", "Orvane Planora Editor", true}};
  for (const auto& c : cases) {
    printer::CPrinterDevice d;
    d.printerNameOfDriver = d.modelName = c.printerName;
    d.portName = c.virtualPrinter ? "nul:" : "USB910";
    d.driverProcessModel();
    EXPECT_EQ(d.driverProcess, !c.virtualPrinter) << c.name;
    // Passes the language, which comes back unchanged in the answer, and whether the printer is
    // virtual. The outcome is the text "true" or "false", not a JSON boolean.
    const Json a = Json::parse(d.AcquireCapAndConf("it", c.virtualPrinter));
    EXPECT_EQ(a["result"], "true") << c.name;
    EXPECT_EQ(a["lang"], "it") << c.name;
    EXPECT_EQ(a["printerModelName"], c.printerName) << c.name;
    EXPECT_EQ(a["SupportInfo"]["printableArea"], "true") << c.name;
    ASSERT_NE(d.capability, nullptr) << c.name;
    EXPECT_FALSE(a["sizeList"].empty()) << c.name;
    // The virtual printer takes its sizes straight from the driver and leaves no cache behind. The
    // driver-processed one answers from the cache it has just stored.
    if (c.virtualPrinter) {
      EXPECT_EQ(a["sizeList"], Json(d.printerAccess->getSizeList(true))) << "the driver's paper sizes";
      EXPECT_EQ(a["mediaList"], Json::array());
      EXPECT_TRUE(d.driverCapability.empty());
    } else {
      const Json cache = Json::parse(d.driverCapability);
      EXPECT_EQ(a["sizeList"], cache["capability"]["sizeList"]);
      EXPECT_EQ(a["printableArea"]["border"], cache["capability"]["printableArea"]["border"]);
      EXPECT_EQ(a["printableArea"]["duplex"]["4"], cache["capability"]["printableArea"]["duplex"]["4"]);
      // The cache may leave this paper out of the duplex areas, but the answer still has an entry
      // for it, filled with zeros.
      EXPECT_EQ(a["printableArea"]["duplex"]["9"]["width"], 0) << "a paper without a duplex area";
      const w32::FILETIME t = fileTime(dataFile);
      // The cache carries the data file's time. Later calls compare this stamp with the file to
      // decide whether the driver must be read again.
      EXPECT_EQ(cache["driverUpdateTime"], Json({{"highDateTime", t.dwHighDateTime}, {"lowDateTime", t.dwLowDateTime}}));
      EXPECT_EQ(d.imgSetting.size, 4) << "defaults from the driver";
      ASSERT_NE(d.cdrData, nullptr);
    }
  }
  EXPECT_EQ(api->calls["CreateFileW"], 0) << "the data file is never opened";
}

TEST_F(DriverPrinter, TheCacheIsRebuiltOnlyAfterTheDriverFileWasTouched) {
  auto first = device();
  ASSERT_EQ(Json::parse(first->AcquireCapAndConf("en", false))["result"], "true");
  const std::string kept = first->driverCapability;
  EXPECT_EQ(logged().find("Skip acquisition process from printer"), std::string::npos);
  // With the first stamp at T, the file stands at T, then T+1h, then T-2h. The second case is
  // newer than the stamp and rebuilds the cache, which is now stamped T+1h. The third is older
  // than that, so the cache stays. The order of the cases therefore matters.
  const struct {
    const char* name;
    std::chrono::hours touched;
    bool rebuilt;
  } cases[] = {{"unchanged", std::chrono::hours(0), false},
               {"newer driver", std::chrono::hours(1), true},
               {"older driver file: the newer cache stays", std::chrono::hours(-3), false}};
  std::string cache = kept;
  for (const auto& c : cases) {
    touch(c.touched);
    auto again = device(cache);
    const Json a = Json::parse(again->AcquireCapAndConf("en", false));
    EXPECT_EQ(a["result"], "true") << c.name;
    const std::string log = logged();
    EXPECT_EQ(log.find("Skip acquisition process from printer") == std::string::npos, c.rebuilt) << c.name;
    EXPECT_EQ(log.find("createDriverCache END") != std::string::npos, c.rebuilt) << c.name;
    EXPECT_EQ(again->driverCapability != cache, c.rebuilt) << c.name;
    // Each case starts from the cache the previous one left, as a program that stores it between
    // sessions would.
    cache = again->driverCapability;
  }
}

TEST_F(DriverPrinter, KeptCachesThatCannotBeUsedAreReadFromTheDriverAgain) {
  const w32::FILETIME now = fileTime(dataFile);
  // Gives the edited caches the file's own time, so they count as current and their content alone
  // decides whether the driver is read again.
  const Json stamp = {{"highDateTime", now.dwHighDateTime}, {"lowDateTime", now.dwLowDateTime}};
  Json noDuplex = Json::parse(fixture("driver_cache_no_duplex.json"));
  noDuplex["driverUpdateTime"] = stamp;
  // The photo printer's cache with ids beside the tables.
  Json outside = Json::parse(fixture("driver_cache_photo.json"));
  outside["driverUpdateTime"] = stamp;
  outside["capability"]["sizeList"].push_back(200);
  // Put in front on purpose: the answer must still list 70 last, which shows that ids outside the
  // table are moved behind the known ones.
  outside["capability"]["mediaList"].insert(outside["capability"]["mediaList"].begin(), 70);
  const struct {
    const char* name;
    std::string cache;
    bool read;  // the driver was read again
  } cases[] = {{"not JSON: its time counts as zero", fixture("driver_cache_not_json.txt"), true},
               {"current, but no duplex area", noDuplex.dump(), true},
               {"current, ids outside the tables", outside.dump(), false}};
  for (const auto& c : cases) {
    auto d = device(c.cache);
    const Json a = Json::parse(d->AcquireCapAndConf("en", false));
    EXPECT_EQ(a["result"], "true") << c.name;
    const std::string log = logged();
    EXPECT_EQ(log.find("createDriverCache END") != std::string::npos, c.read) << c.name;
    EXPECT_EQ(d->driverCapability != c.cache, c.read) << c.name;
  }
  auto d = device(outside.dump());
  const Json a = Json::parse(d->AcquireCapAndConf("en", false));
  EXPECT_EQ(a["sizeList"].back(), 200) << "after the ids of the table";
  EXPECT_EQ(a["mediaList"].back(), 70);
}

TEST_F(DriverPrinter, FailureAnswers) {
  const struct {
    const char* name;
    const char* failing;
    int32_t code;
    const char* detail;
  } cases[] = {
      {"data file time", "GetFileAttributesExW", 2021, "AcquirePrinterCapAndConf : getDriverUpdateTime error"},
      {"driver record", "GetPrinterDriverW/2", 2021, "getDriverUpdateTime : WrapOpenPrinterW Error."},
      {"driver not open", nullptr, 2021, "AcquirePrinterCapAndConf : getPrinterInfo error"},
  };
  for (const auto& c : cases) {
    auto d = device();
    // The failure is switched on after device() has opened the printer, so it strikes inside
    // AcquireCapAndConf(). No cache is kept here, so the driver has to be read.
    if (c.failing) api->failing = {{c.failing, 0}};
    else d->printerAccess.reset();
    const Json a = Json::parse(d->AcquireCapAndConf("pt", false));
    // Cleared before the next round, whose device() has to open the printer again.
    api->failing.clear();
    EXPECT_EQ(a["result"], "false") << c.name;
    EXPECT_EQ(a["code"], c.code) << c.name;
    EXPECT_EQ(a["lang"], "pt") << c.name;
    EXPECT_NE(logged().find(c.detail), std::string::npos) << c.name;
  }
}

TEST_F(DriverPrinter, AvailableSettingsFromTheDriverCache) {
  auto d = device();
  ASSERT_EQ(Json::parse(d->AcquireCapAndConf("en", false))["result"], "true");
  // The expected answer is the availableList object of the cache with the result text added beside
  // its entries.
  Json expected = Json::parse(d->driverCapability)["availableList"];
  expected["result"] = "true";
  EXPECT_EQ(Json::parse(d->GetAvailableList()), expected);
  // Compared as text, so the order of the keys counts here. An availableList that is an array
  // instead of an object gives the same failure as an absent one.
  const std::string failure = R"({"code":2021,"message":"System error","result":"false"})";
  for (const char* cache : {"not json", "{}", R"({"availableList":[]})"}) {
    d->driverCapability = cache;
    EXPECT_EQ(d->GetAvailableList(), failure) << cache;
  }
  logged();
}
