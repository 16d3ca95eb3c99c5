#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PrinterTestSupport.h"
#include "printkit/base/SdkConfig.h"
#include "printkit/printer/driver/DriverSettingsMapper.h"
#include "printkit/printer/driver/PrinterAccess.h"

namespace driver = orvane::sdk::rendering::driver;
namespace w32 = ::platform::win32;
using driver::CPrinterAccess;

namespace {

// The photo printer's stand-in driver and its two poorer siblings, as
// printers of a spooler of the test's own.
class DriverModels : public sdktest::PrinterTest {
 protected:
  DriverModels() : PrinterTest(testbed::SpoolerFixture::Mode::Copy) {}
  void SetUp() override {
    PrinterTest::SetUp();
    // The printers are added before a test opens one. Each has its own driver: the PX-920 offers
    // no borderless areas and the PX-930 no greyscale.
    spooler.editPrinters([](nlohmann::json& doc) {
      doc["printers"].push_back({{"name", "Orvane PX-910"}, {"portName", "USB910"}, {"driverName", "Orvane PX-910 Series"}});
      doc["printers"].push_back({{"name", "Orvane PX-920"}, {"portName", "USB920"}, {"driverName", "Orvane PX-920 Series"}});
      doc["printers"].push_back({{"name", "Orvane PX-930"}, {"portName", "USB930"}, {"driverName", "Orvane PX-930 Series"}});
    });
  }
  // Returns the fixture's one access object, so a second call in the same test would replace the
  // printer of the first.
  CPrinterAccess& open(const std::string& name) {
    EXPECT_TRUE(access.open(name, "USB910", false)) << name;
    EXPECT_TRUE(access.hasDriverBinding()) << name;
    EXPECT_TRUE(access.restoreDefaultDevMode());
    return access;
  }
  CPrinterAccess access;
};

// For kind 0 the key is a paper size, for the other kinds a media type. Returns the first match,
// as a pointer into the vector passed in, or null.
const driver::AvailabilityRecord* find(const std::vector<driver::AvailabilityRecord>& records, int32_t kind,
                                       int32_t key, int32_t colour = 0, int32_t borderless = 0) {
  for (const auto& r : records)
    if (r.kind == kind && (kind == 0 ? r.paperSize : r.mediaType) == key && r.colorMode == colour &&
        r.borderless == borderless)
      return &r;
  return nullptr;
}

// Gives {-1} when no record exists, so that an absent record cannot be confused with one whose
// list of values is empty.
std::vector<int32_t> values(const std::vector<driver::AvailabilityRecord>& records, int32_t kind, int32_t key,
                            int32_t colour = 0, int32_t borderless = 0) {
  const auto* r = find(records, kind, key, colour, borderless);
  return r ? r->values : std::vector<int32_t>{-1};
}

std::vector<int32_t> papers(const std::vector<std::unique_ptr<driver::PrintArea>>& areas) {
  std::vector<int32_t> out;
  for (const auto& a : areas) out.push_back(a->paperSize);
  return out;
}

using V = std::vector<int32_t>;

}  // namespace

TEST_F(DriverModels, PrintableAreaWorkedExamples) {
  CPrinterAccess& a = open("Orvane PX-910");
  // The expected figures fit this reckoning: an offset of 100 pixels at 600 dpi is 42.3 tenths of
  // a millimetre, taken as 42 and written as 420. The right margin uses 4960 - 4760 - 100, again
  // 100 pixels. Margins and extents are then scaled by dpi / 600, so 3408 pixels at 300 dpi give a
  // height of 1704.
  struct Case {
    const char* name;
    std::map<int, int> caps;
    driver::PrintArea border;
  } cases[] = {
      {"600 dpi, offset 100",
       {{w32::LOGPIXELSX, 600}, {w32::LOGPIXELSY, 600}, {w32::PHYSICALWIDTH, 4960}, {w32::PHYSICALHEIGHT, 7016},
        {w32::HORZRES, 4760}, {w32::VERTRES, 6816}, {w32::PHYSICALOFFSETX, 100}, {w32::PHYSICALOFFSETY, 100}},
       {0, 420, 420, 420, 420, 6816, 4760}},
      {"300 dpi: every margin and the width halve",
       {{w32::LOGPIXELSX, 300}, {w32::LOGPIXELSY, 300}, {w32::PHYSICALWIDTH, 2480}, {w32::PHYSICALHEIGHT, 3508},
        {w32::HORZRES, 2380}, {w32::VERTRES, 3408}, {w32::PHYSICALOFFSETX, 50}, {w32::PHYSICALOFFSETY, 50}},
       {0, 210, 210, 210, 210, 1704, 1190}},
  };
  for (const Case& c : cases) {
    api->deviceCaps = c.caps;
    driver::PrintArea area;
    ASSERT_TRUE(a.getPrintAreaBorder(area)) << c.name;
    EXPECT_EQ(area.marginTop, c.border.marginTop) << c.name;
    EXPECT_EQ(area.marginLeft, c.border.marginLeft) << c.name;
    EXPECT_EQ(area.marginRight, c.border.marginRight) << c.name;
    EXPECT_EQ(area.marginBottom, c.border.marginBottom) << c.name;
    EXPECT_EQ(area.height, c.border.height) << c.name;
    EXPECT_EQ(area.width, c.border.width) << c.name;
  }
  api->deviceCaps = {{w32::LOGPIXELSX, 600}, {w32::LOGPIXELSY, 600}, {w32::PHYSICALOFFSETX, 0}, {w32::PHYSICALOFFSETY, 0}};
  driver::PrintArea disc;
  ASSERT_TRUE(a.getPrintAreaDisc(disc));
  // A disc of 120 mm at 600 dpi is 120 * 600 / 25.4 = 2834.6 pixels, cut to 2834.
  EXPECT_EQ(disc.height, 2834);
  EXPECT_EQ(disc.width, 2834);
  driver::DriverCdrData cdr{53, 53, 6550, 15100, 0, 0};
  ASSERT_TRUE(a.getDiscOffset(disc, cdr));
  // The centre is in hundredths of a millimetre: 6550 * 600 / 2540 gives 1547 pixels, less half
  // the disc, 1417, leaves 130. Likewise 15100 gives 3566, and 3566 - 1417 = 2149. Each centre is
  // cut to whole pixels before the subtraction.
  EXPECT_EQ(cdr.xPrintOffset, 130);
  EXPECT_EQ(cdr.yPrintOffset, 2149);
  // A device context without a resolution measures nothing (it would divide by zero).
  api->deviceCaps = {{w32::LOGPIXELSX, 0}, {w32::LOGPIXELSY, 0}};
  driver::PrintArea none;
  EXPECT_FALSE(a.getPrintAreaBorder(none));
  EXPECT_FALSE(a.getPrintAreaBorderless(none));
  EXPECT_FALSE(a.getPrintAreaDisc(none));
  EXPECT_FALSE(a.getDiscOffset(disc, cdr));
  EXPECT_NE(logged().find("CPrinterAccess::getPrintAreaBorder : resolution error"), std::string::npos);
}

TEST_F(DriverModels, DeviceContextFollowsTheDeviceMode) {
  CPrinterAccess& a = open("Orvane PX-910");
  // Quality 1 prints at 300 dpi, 3 at 1200; borders come from the hard margin.
  int32_t photoMedia = 149;
  // Set before the quality, because quality 3 is offered for media 149 but not for the plain media
  // 0. The last argument is the size of the value in bytes.
  ASSERT_EQ(a.deviceMode(driver::KDM_FUNC_SET, driver::KDM_ITEM_MEDIATYPE, &photoMedia, 4), 0);
  for (auto [quality, dpi] : {std::pair{1, 300}, std::pair{3, 1200}}) {
    ASSERT_EQ(a.deviceMode(driver::KDM_FUNC_SET, driver::KDM_ITEM_PRINTQUALITY, &quality, 4), 0);
    // Measures with a copy, so the device mode held by the access object is not handed away.
    auto d = a.getCurrentSettingDpi(CPrinterAccess::copyDevMode(a.getPrinterData()->devMode.get()));
    EXPECT_EQ(d->x, dpi);
    EXPECT_EQ(d->y, dpi);
  }
  // Drops the photo media and the 1200 dpi left by the loop, which would change the areas measured
  // next.
  ASSERT_TRUE(a.restoreDefaultDevMode());
  driver::PrintArea bordered, borderless;
  ASSERT_TRUE(a.getPrintAreaBorder(bordered));
  // The hard margin is 70 pixels at 600 dpi, or 29.6 tenths of a millimetre, taken as 30 and
  // written as 300.
  EXPECT_EQ(bordered.marginLeft, 300);
  EXPECT_EQ(bordered.width, 4960 - 2 * 70);
  int32_t on = 1;
  ASSERT_EQ(a.deviceMode(driver::KDM_FUNC_SET, driver::KDM_ITEM_EDGETOEDGE, &on, 4), 0);
  ASSERT_TRUE(a.getPrintAreaBorderless(borderless));
  // A negative margin means that the image runs past the paper's edge. 3 mm is about 71 pixels at
  // 600 dpi, so the width is 4960 + 2 * 71 = 5102.
  EXPECT_EQ(borderless.marginLeft, -300);
  EXPECT_EQ(borderless.width, 5102);
  // Starts at a value other than the expected 0, so a read that writes nothing would be noticed.
  int32_t overprint = -1;
  ASSERT_EQ(a.deviceMode(driver::KDM_FUNC_GET, driver::KDM_ITEM_EDGEOVERPRINT, &overprint, 4), 0);
  EXPECT_EQ(overprint, 0) << "the overprint is put back";
  // Another driver's device mode is refused.
  auto other = CPrinterAccess::copyDevMode(a.getPrinterData()->devMode.get());
  other.get()->dmDriverExtra -= 8;
  // A refusal still returns an object, with -1 as its resolution, so callers must test the value
  // and not the pointer.
  EXPECT_EQ(a.getCurrentSettingDpi(other)->x, -1);
  EXPECT_NE(logged().find("CPrinterAccess::getCurrentSettingDpi : DEVMODE size unmatch error"), std::string::npos);
}

TEST_F(DriverModels, SettingsAppliedStepByStep) {
  CPrinterAccess& a = open("Orvane PX-910");
  EXPECT_EQ(a.getDuplexModes(), V({0, 2, 3}));
  // A combination the driver offers as a whole: paper 9 takes source 7, and media 0 has quality 2.
  // A failure below then comes from the one field a case changes.
  driver::DriverSettings base;
  base.paperSize = 9;
  base.mediaType = 0;
  base.paperSource = 7;
  base.printQuality = 2;
  struct Case {
    // The driver lists 0, 2 and 3. Value 1 is accepted all the same, and 4 is refused.
    int32_t duplex;
    bool ok;
  } duplexCases[] = {{0, true}, {1, true}, {2, true}, {3, true}, {4, false}};
  for (const Case& c : duplexCases) {
    driver::DriverSettings s = base;
    s.duplex = c.duplex;
    // Each case starts from the defaults, so the duplex state of the case before cannot carry
    // over.
    ASSERT_TRUE(a.restoreDefaultDevMode());
    EXPECT_EQ(a.setPrinterSettings(s), c.ok) << "duplex " << c.duplex;
  }
  EXPECT_NE(logged().find("setPrinterSettings Error : Duplex Parameter"), std::string::npos);
  // Copies: the driver's maximum caps, and a job prints at least once.
  for (auto [asked, got] : {std::pair{120, 99}, std::pair{0, 1}, std::pair{-5, 1}, std::pair{3, 3}}) {
    // Succeeds even when the number is changed, so the copies really set have to be read from the
    // device mode.
    ASSERT_TRUE(a.setCopies(asked)) << asked;
    EXPECT_EQ(a.getPrinterData()->devMode.get()->dmCopies, got) << asked;
  }
  // Borderless sets the overprint; a media type with a safety margin cancels it.
  driver::DriverSettings s = base;
  s.borderless = 1;
  s.mediaType = 42;
  ASSERT_TRUE(a.restoreDefaultDevMode());
  ASSERT_TRUE(a.setPrinterSettings(s));
  int32_t overprint = 0, cancel = 0;
  a.deviceMode(driver::KDM_FUNC_GET, driver::KDM_ITEM_EDGEOVERPRINT, &overprint, 4);
  a.deviceMode(driver::KDM_FUNC_GET, driver::KDM_ITEM_CANCELSAFETYMARGIN, &cancel, 4);
  EXPECT_EQ(overprint, 3);
  EXPECT_EQ(cancel, 1);
  EXPECT_TRUE(a.isBorderlessMedia(149));
  EXPECT_FALSE(a.isBorderlessMedia(0));
  s = base;
  s.mediaType = 63;
  EXPECT_TRUE(a.isDiscMedia(s));
  EXPECT_FALSE(a.getDevModeForSettings(s, false)) << "paper source 7 is not offered with disc media";
  EXPECT_TRUE(a.getDevModeForSettings(base, false));
}

TEST_F(DriverModels, GreyscaleSkippedWhereTheDriverHasNone) {
  CPrinterAccess& a = open("Orvane PX-930");
  driver::DriverSettings s;
  s.paperSize = 9;
  // Greyscale is asked of a driver that has no such item. The step is passed over and the other
  // settings still apply, so the call succeeds.
  s.grayscale = 1;
  s.paperSource = 7;
  s.printQuality = 2;
  EXPECT_TRUE(a.setPrinterSettings(s));
  EXPECT_EQ(a.getColorModes(), V({0}));
}

TEST_F(DriverModels, PrinterInformationFollowsTheDriverStates) {
  CPrinterAccess& a = open("Orvane PX-910");
  driver::PrinterInfo info;
  ASSERT_TRUE(a.getPrinterInfo(info));
  // These are the driver's own numbers in the driver's own order, not sorted and not yet mapped to
  // SDK ids.
  EXPECT_EQ(info.sizeList, V({9, 1, 260, 270}));
  EXPECT_EQ(info.mediaList, V({0, 149, 42, 63}));
  EXPECT_EQ(info.printQualityList, V({1, 2, 3}));
  EXPECT_EQ(info.cdrData.orgPaper, 270);
  EXPECT_EQ(info.cdrData.paper, 53);
  // Qualities per media type, colour and borderless state.
  EXPECT_EQ(values(info.printQualityAvailability, 2, 0), V({1, 2}));
  EXPECT_EQ(values(info.printQualityAvailability, 2, 149), V({1, 2, 3}));
  EXPECT_EQ(values(info.printQualityAvailability, 2, 149, 1, 0), V({2}));
  EXPECT_EQ(values(info.printQualityAvailability, 2, 149, 0, 1), V({2, 3}));
  EXPECT_EQ(values(info.printQualityAvailability, 2, 42, 1, 0), V({-1})) << "no greyscale for this media";
  // Colour and borderless modes per media type; duplex per media type.
  EXPECT_EQ(values(info.colorModeAvailability, 1, 149), V({0, 1}));
  EXPECT_EQ(values(info.colorModeAvailability, 1, 42), V({0}));
  EXPECT_EQ(values(info.borderlessAvailability, 1, 42), V({0, 1}));
  EXPECT_EQ(values(info.borderlessAvailability, 1, 0), V({0}));
  EXPECT_EQ(values(info.duplexAvailability, 1, 0), V({0, 2, 3}));
  EXPECT_EQ(values(info.duplexAvailability, 1, 42), V({0}));
  // Paper sources per media and paper: the disc paper takes the disc media's.
  EXPECT_EQ(values(info.inputBinAvailability, 1, 63), V({64}));
  EXPECT_EQ(values(info.inputBinAvailability, 0, 270), V({64}));
  EXPECT_EQ(values(info.inputBinAvailability, 0, 9), V({7, 26}));
  // Papers per borderless and two-sided state.
  EXPECT_EQ(papers(info.borderAreas), V({9, 1, 260, 270}));
  EXPECT_EQ(papers(info.borderlessAreas), V({9, 260}));
  EXPECT_EQ(papers(info.duplexAreas), V({9, 1}));
  EXPECT_EQ(values(info.borderlessAvailability, 0, 1), V({0}));
  EXPECT_EQ(values(info.borderlessAvailability, 0, 260), V({0, 1}));
  // Index 3 is paper 270, the disc, by the order of the border papers checked above.
  EXPECT_EQ(info.borderAreas[3]->width, 2834) << "the disc area is 120 mm";
  EXPECT_GT(a.driverCalls(), 100u);
}

TEST_F(DriverModels, PoorerDriversGiveFewerStates) {
  {
    CPrinterAccess& a = open("Orvane PX-920");
    driver::PrinterInfo info;
    ASSERT_TRUE(a.getPrinterInfo(info));
    EXPECT_TRUE(info.borderlessAreas.empty());
    // No paper has a borderless area here, so each paper says {0}, although the media types still
    // report both states. A borderless choice therefore needs the paper's record as well as the
    // media's.
    for (int32_t z : info.sizeList) EXPECT_EQ(values(info.borderlessAvailability, 0, z), V({0})) << z;
    for (int32_t m : info.mediaList) EXPECT_EQ(values(info.borderlessAvailability, 1, m), V({0, 1})) << m;
  }
  CPrinterAccess grey;
  ASSERT_TRUE(grey.open("Orvane PX-930", "USB930", false));
  driver::PrinterInfo info;
  ASSERT_TRUE(grey.getPrinterInfo(info));
  for (int32_t m : info.mediaList) EXPECT_EQ(values(info.colorModeAvailability, 1, m), V({0})) << m;
}

TEST_F(DriverModels, ABrokenCountAllocatesNothing) {
  const std::string folder = spooler.ownDriverFolder("PHOTO");
  // The model is changed before the printer is opened. 1 << 30 still fits a 32-bit signed integer,
  // so the count looks like a valid positive number and has to be refused for its size: the media
  // list comes back empty and the number is logged.
  spooler.editJson("drivers/PHOTO/model.json", [](nlohmann::json& m) { m["items"]["4"]["count"] = 1 << 30; });
  CPrinterAccess& a = open("Orvane PX-910");
  EXPECT_TRUE(a.getMediaTypes().empty());
  EXPECT_NE(logged().find("reports 1073741824 choices"), std::string::npos);
}

TEST(DriverSettingsMapper, TablesBothWays) {
  // A new mapper converts from SDK ids to driver values. setDirection(1) turns it round for the
  // calls that follow, and setDirection(0) turns it back.
  driver::CDriverSettingsMapper m;
  EXPECT_EQ(m.paperSizeTable.size(), 39u);
  EXPECT_EQ(m.mediaTypeTable.size(), 50u);
  EXPECT_EQ(m.inputBinTable.size(), 15u);
  int32_t out = 0;
  EXPECT_TRUE(m.convert(m.paperSizeTable, 4, out));
  EXPECT_EQ(out, 3);
  EXPECT_FALSE(m.convert(m.paperSizeTable, 28, out));
  // A failed lookup still writes to the output, so the return value has to be checked before the
  // number is used.
  EXPECT_EQ(out, 0xFFFF);
  // Several driver media stand for SDK media 2. The list names the candidates, and the one that
  // maps to 2 is picked, here 62. With an empty list nothing can match.
  EXPECT_TRUE(m.convertWithKey(m.mediaTypeTable, {50, 62}, 2, out));
  EXPECT_EQ(out, 62);
  EXPECT_FALSE(m.convertWithKey(m.mediaTypeTable, {}, 2, out));
  // SDK media 10 gives 68 and 2 gives 149. The repeated 10 adds nothing.
  EXPECT_EQ(m.convertListWithKey(m.mediaTypeTable, {68, 149}, {10, 2, 10}), V({68, 149}));
  m.setDirection(1);
  EXPECT_TRUE(m.convert(m.mediaTypeTable, 9319, out));
  EXPECT_EQ(out, 2);
  EXPECT_TRUE(m.convert(m.mediaTypeTable, 0, out));
  EXPECT_EQ(out, 1);
  EXPECT_TRUE(m.convert(m.paperSizeTable, driver::kDiscPaperValue, out));
  EXPECT_EQ(out, 30);
  // The unknown 7 is left out of the list without an error, so the result can be shorter than the
  // input.
  EXPECT_EQ(m.convertList(m.duplexTable, {0, 2, 3, 7}), V({1, 3, 4}));
  // SDK size -> driver paper value -> DEVMODE number, and back.
  const driver::MapperTable devModeNumbers{{3, 9}, {1, 1}};
  m.setDirection(0);
  // Two steps: SDK size 4 gives driver value 3, which the second table turns into 9. In the other
  // direction both tables are read backwards, from 9 to 3 to 4.
  EXPECT_TRUE(m.convertThrough(m.paperSizeTable, devModeNumbers, 4, out));
  EXPECT_EQ(out, 9);
  m.setDirection(1);
  EXPECT_TRUE(m.convertThrough(m.paperSizeTable, devModeNumbers, 9, out));
  EXPECT_EQ(out, 4);
  EXPECT_EQ(driver::getDriverValues(m.borderlessTable), V({0, 1}));
}

TEST_F(DriverModels, RestrictedProbingSkipsGreyscaleAndTwoSided) {
  auto& config = orvane::sdk::rendering::CSdkConfig::getInstance();
  // The configuration is one object shared by the whole process, so its content is copied here and
  // put back below.
  const orvane::sdk::rendering::json::CJsonObject previous = config;
  config.parse(R"({"restrictDriverCapability": true})");
  CPrinterAccess& a = open("Orvane PX-910");
  driver::PrinterInfo info;
  const bool ok = a.getPrinterInfo(info);
  // Put back before the ASSERT, which leaves the test at once on failure and would otherwise keep
  // the restriction on for later tests.
  config = previous;
  ASSERT_TRUE(ok);
  EXPECT_TRUE(info.duplexAreas.empty());
  for (const auto& r : info.printQualityAvailability) EXPECT_EQ(r.colorMode, 0) << r.mediaType;
  EXPECT_EQ(values(info.colorModeAvailability, 1, 149), V({0, 1})) << "the media list in greyscale is still read";
}
