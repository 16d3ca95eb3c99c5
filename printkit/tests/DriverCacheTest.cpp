/*
 * Builds the driver cache, a JSON text, from what a printer's driver reports, and reads it back. A
 * test calls build(), which gives the shared device d a model name and a freshly opened printer,
 * passes the driver's information to the device and parses the cache it writes. The printer opened
 * is the same whatever the model name, so a difference between two caches comes from the name. The
 * device keeps the last cache, so the read-back test has to build one first.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "PrinterTestSupport.h"
#include "printkit/printer/device/PrinterDevice.h"
#include "printkit/printer/driver/PrinterAccess.h"

namespace driver = orvane::sdk::rendering::driver;
namespace printer = orvane::sdk::rendering::printer;
using nlohmann::json;

namespace {

class DriverCache : public sdktest::PrinterTest {
 protected:
  DriverCache() : PrinterTest(testbed::SpoolerFixture::Mode::Copy) {}
  void SetUp() override {
    PrinterTest::SetUp();
    addPhotoPrinter();
  }
  // A device of the photo printer's driver under the model name given.
  printer::CPrinterDevice& device(const std::string& model) {
    d.modelName = model;
    d.printerAccess = std::make_unique<driver::CPrinterAccess>();
    EXPECT_TRUE(d.printerAccess->open("Orvane PX-910", "USB910", false));
    return d;
  }
  json build(const std::string& model) {
    printer::CPrinterDevice& dev = device(model);
    driver::PrinterInfo info;
    EXPECT_TRUE(dev.printerAccess->getPrinterInfo(info));
    // The second argument is constant, so the cache comes out alike at each run and can be
    // compared with a stored file.
    EXPECT_TRUE(dev.createDriverCache(info, {0x89ABCDEFu, 0x01D2u}));
    return json::parse(dev.driverCapability);
  }
  printer::CPrinterDevice d;
};

}  // namespace

TEST_F(DriverCache, PhotoPrinterCacheMatchesItsFixture) {
  const json cache = build("Orvane PX-910");
  const std::string expected =
      sdktest::readFile(std::string(std::getenv("ORVANE_SOURCE_DIR")) + "/printkit/tests/fixtures/printer/driver_cache_photo.json");
  ASSERT_FALSE(expected.empty());
  // Parsed values are compared, so key order and spacing in the fixture do not matter, but the
  // order inside arrays does.
  EXPECT_EQ(cache, json::parse(expected)) << cache.dump(2);
  EXPECT_NE(logged().find("createDriverCache END Orvane PX-910"), std::string::npos);
}

TEST_F(DriverCache, ReducedModelsLoseInputBinsAndTheDisc) {
  const json full = build("Orvane PX-910");
  const json reduced = build("Orvane PX-920");
  EXPECT_FALSE(full["capability"]["inputbinidList"].empty());
  EXPECT_TRUE(reduced["capability"]["inputbinidList"].empty());
  EXPECT_TRUE(reduced["availableList"]["inputbinid"].empty());
  const auto& sizes = reduced["capability"]["sizeList"];
  EXPECT_EQ(std::count(sizes.begin(), sizes.end(), 30), 0) << "no disc size";
  const auto& fullSizes = full["capability"]["sizeList"];
  EXPECT_EQ(std::count(fullSizes.begin(), fullSizes.end(), 30), 1);
  // PX-S is reduced while PX-S2 is full, so matching the start of the name would be too wide. A
  // name of another make counts as full.
  struct Case {
    const char* model;
    bool full;
  } cases[] = {{"Orvane PX-910", true},  {"Orvane PX-920", false}, {"Orvane VANTO XP-812", true},
               {"Orvane VANTO XP-100", false}, {"Orvane PX-S", false}, {"Orvane PX-S2", true}, {"Acme 1", true}};
  for (const Case& c : cases) {
    d.modelName = c.model;
    EXPECT_EQ(d.isDriverFullFeatureModel(), c.full) << c.model;
  }
}

TEST_F(DriverCache, ReadBackDefaultsAndDiscData) {
  build("Orvane PX-910");
  printer::CPrintSettings s;
  ASSERT_TRUE(d.parseDriverDefaultSetting(s));
  EXPECT_EQ(s.size, 4);
  EXPECT_EQ(s.media, 1);
  EXPECT_EQ(s.borderless, 1);
  EXPECT_EQ(s.duplex, 1);
  d.parseDriverCDRData();
  ASSERT_NE(d.cdrData, nullptr);
  EXPECT_EQ(d.cdrData->orgPaper, 270);
  EXPECT_EQ(d.cdrData->xCenter, 6550);
  // The third text has a usable size but lacks the other fields. The size must still be -1
  // afterwards, so an incomplete record may not be half applied.
  for (const char* text : {"not json", "{}", R"({"defaultSetting":{"size":1}})", R"({"defaultSetting":[]})"}) {
    d.driverCapability = text;
    printer::CPrintSettings untouched;
    EXPECT_FALSE(d.parseDriverDefaultSetting(untouched)) << text;
    EXPECT_EQ(untouched.size, -1) << text;
    d.parseDriverCDRData();
  }
  const std::string log = logged();
  EXPECT_NE(log.find("parseDriverCDRData error Orvane PX-910"), std::string::npos);
  EXPECT_NE(log.find("parseDriverCDRData : CDRData not exist. Orvane PX-910"), std::string::npos);
}

TEST_F(DriverCache, MediaThatMeanOneSdkMediaGiveOneItem) {
  printer::CPrinterDevice& dev = device("Orvane PX-910");
  driver::PrinterInfo info;
  // Driver media 149 and 62 both stand for SDK media 2, so the first two records end in one item.
  // Duplex values 0 and 2 become 1 and 3, and the record of kind 7 forms the second item.
  info.duplexAvailability = {{1, 0, 149, 0, 0, {0, 2}}, {1, 0, 62, 0, 0, {0}}, {7, 0, 0, 0, 0, {0}}};
  ASSERT_TRUE(dev.createDriverCache(info, {}));
  const json items = json::parse(dev.driverCapability)["availableList"]["duplexprint"];
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], json::parse(R"({"attribute":{"papertype":2},"availableduplexprint":[1,3]})"));
  EXPECT_EQ(items[1]["attribute"], json::object()) << "a record of another kind has no attribute";
}
