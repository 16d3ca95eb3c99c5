/*
 * Checks how a printer record gets its default image and document settings and how such settings
 * are judged for conflicts. One fixture fills the record from a printer's capability and
 * configuration responses, the other from a cache built out of an opened driver. Both load the
 * capability first, since SetImgSettingsDefault answers false without it. The results land in
 * imgSetting and docSetting of the record d; tests then copy one of them, change a field and hand
 * the copy to the conflict check or to the translation into driver settings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "PrinterChannelSupport.h"
#include "printkit/printer/device/PrinterDevice.h"
#include "printkit/printer/driver/PrinterAccess.h"

namespace driver = orvane::sdk::rendering::driver;
namespace printer = orvane::sdk::rendering::printer;
using nlohmann::json;
using printer::CPrintSettings;

namespace {

// Cuts the first occurrence only. A part that is not found fails the test and is named, so a
// changed sample cannot quietly turn the case built on it into a repeat of another one.
std::string without(std::string text, const std::string& part) {
  const size_t at = text.find(part);
  EXPECT_NE(at, std::string::npos) << part;
  if (at != std::string::npos) text.erase(at, part.size());
  return text;
}

// A consumer printer on the command protocol with its two responses read.
class ProtocolDefaults : public sdktest::PrinterTest {
 protected:
  // The configuration comes from the caller, while the capability is that of the consumer model
  // each time. The size table is copied after the parse, which fills it.
  void load(const std::string& configuration) {
    const auto model = sdktest::loadModel("consumer");
    d.modelName = "Orvane PX-101";
    d.capabilityResponse = model.capability;
    d.configurationResponse = configuration;
    d.capability = std::make_unique<printer::CPrinterCapability>();
    ASSERT_TRUE(d.capability->ParseCapability(model.capability));
    d.paperSizeTable = d.capability->m_PaperSizeTable;
  }
  std::string configuration() { return sdktest::loadModel("consumer").configuration; }
  printer::CPrinterDevice d;
};

}  // namespace

TEST_F(ProtocolDefaults, ImageAndDocumentDefaultsFollowThePrinter) {
  const std::string conf = configuration();
  const struct {
    const char* name;
    std::string configuration;
    bool image;
    int32_t size, media, borderless, colorMode, duplex;
  } cases[] = {
      {"image", conf, true, 9, 12, 2, 1, 1},
      // Documents take plain paper, bordered first.
      {"document", conf, false, 4, 1, 1, 1, 1},
      // A setting the printer offers but names no default for stays unset,
      // in the record's own "not set".
      {"no duplex default", without(conf, "<oxel:duplexprint>OFF</oxel:duplexprint>"), true, 9, 12, 2, 1, -1},
  };
  for (const auto& c : cases) {
    // One record serves all three cases, so the last also shows that a missing default overwrites:
    // the first case left duplex 1 in imgSetting and the third must find -1 there.
    load(c.configuration);
    ASSERT_TRUE(c.image ? d.SetImgSettingsDefault() : d.SetDocSettingsDefault()) << c.name;
    const CPrintSettings s = c.image ? d.imgSetting : d.docSetting;
    EXPECT_EQ(s.size, c.size) << c.name;
    EXPECT_EQ(s.media, c.media) << c.name;
    EXPECT_EQ(s.borderless, c.borderless) << c.name;
    EXPECT_EQ(s.colorMode, c.colorMode) << c.name;
    EXPECT_EQ(s.duplex, c.duplex) << c.name;
    EXPECT_EQ(s.copies, 1) << c.name;
    // Unset is -1 in this record. 0xFFFF, which the driver translation puts in an unused custom
    // width, must not turn up in any field.
    for (int32_t v : s.toArray()) EXPECT_NE(v, 0xFFFF) << c.name;
  }
}

TEST_F(ProtocolDefaults, ConflictingOrUnreadableDefaultsStoreNothing) {
  load(configuration());
  ASSERT_TRUE(d.SetImgSettingsDefault());
  // Defaults that conflict (borderless plain paper) are not stored.
  const auto before = d.imgSetting.toArray();
  // Both values are fine alone: media 1 is the document default and borderless 2 the image
  // default. Only the pair is refused.
  CPrintSettings t = d.imgSetting;
  t.media = 1;
  t.borderless = 2;
  EXPECT_FALSE(d.storeCheckedDefaults(t, true));
  EXPECT_EQ(d.imgSetting.toArray(), before);
  // With false the checked record goes to docSetting, which is why that one equals the image
  // defaults afterwards.
  EXPECT_TRUE(d.storeCheckedDefaults(d.imgSetting, false));
  EXPECT_EQ(d.docSetting.toArray(), before);

  // Defaults that the library cannot read leave the settings as they were.
  d.configurationResponse = "<cmd/>";
  EXPECT_FALSE(d.SetImgSettingsDefault());
  EXPECT_EQ(d.imgSetting.toArray(), before);
}

TEST_F(ProtocolDefaults, ConflictCheckAnswers) {
  load(configuration());
  ASSERT_TRUE(d.SetImgSettingsDefault());
  const CPrintSettings good = d.imgSetting;
  const struct {
    const char* name;
    void (*change)(CPrintSettings&);
    bool ok;
    // Text the log must hold, or null where only the answer counts. A bad input bin is reported
    // with its own value, 99, while the other two refusals carry a result code: -18 for the
    // conflict, -2 for the missing size.
    const char* log;
  } cases[] = {
      {"defaults", [](CPrintSettings&) {}, true, nullptr},
      {"input bin not offered", [](CPrintSettings& s) { s.inputbinid = 99; }, false,
       "conflict check error : inputbinid error(99)"},
      {"borderless stationery", [](CPrintSettings& s) { s.media = 1; s.borderless = 2; }, false,
       "conflict check error : VESK_ERROR_CONFLICT(-18)"},
      {"no paper", [](CPrintSettings& s) { s.size = -1; }, false, "conflict check error : VESK_ERROR_PARAMETER(-2)"},
  };
  for (const auto& c : cases) {
    CPrintSettings s = good;
    c.change(s);
    EXPECT_EQ(d.CheckConflict(s), c.ok) << c.name;
    const std::string log = logged();
    if (c.log) {
      EXPECT_NE(log.find(c.log), std::string::npos) << c.name << "\n" << log;
    }
  }
  // A record whose capability is not loaded yet answers false, never reads it.
  d.capability.reset();
  EXPECT_FALSE(d.CheckConflict(good));
  EXPECT_FALSE(d.SetImgSettingsDefault());
}

namespace {

// A driver-processed photo printer with its driver cache built and its
// capability lists taken from the cache.
class DriverDefaults : public sdktest::PrinterTest {
 protected:
  DriverDefaults() : PrinterTest(testbed::SpoolerFixture::Mode::Copy) {}
  // The order matters: the printer must exist before it is opened, the cache is built from the
  // opened printer's info, and the disc data and the capability lists are read from that cache. A
  // failed ASSERT here keeps the test body from running on a half-built record.
  void SetUp() override {
    PrinterTest::SetUp();
    addPhotoPrinter();
    d.modelName = "Orvane PX-910";
    d.printerAccess = std::make_unique<driver::CPrinterAccess>();
    ASSERT_TRUE(d.printerAccess->open("Orvane PX-910", "USB910", false));
    d.driverProcess = true;
    driver::PrinterInfo info;
    ASSERT_TRUE(d.printerAccess->getPrinterInfo(info));
    ASSERT_TRUE(d.createDriverCache(info, {1u, 2u}));
    d.parseDriverCDRData();
    d.capability = std::make_unique<printer::CPrinterCapability>();
    ASSERT_TRUE(d.capability->acquire(d.driverCapability));
  }
  printer::CPrinterDevice d;
};

}  // namespace

TEST_F(DriverDefaults, DefaultsFromTheDriverCache) {
  ASSERT_TRUE(d.SetImgSettingsDefault());
  EXPECT_EQ(d.imgSetting.size, 4);
  EXPECT_EQ(d.imgSetting.media, 2) << "plain paper gives way to the second media offered";
  EXPECT_EQ(d.imgSetting.borderless, 2);
  EXPECT_EQ(d.imgSetting.copies, 1);
  ASSERT_TRUE(d.SetDocSettingsDefault());
  EXPECT_EQ(d.docSetting.size, 4);
  EXPECT_EQ(d.docSetting.media, 1);
  EXPECT_EQ(d.docSetting.borderless, 1) << "documents are bordered first";
  // A cache that is not JSON leaves the settings as they were.
  const auto before = d.imgSetting.toArray();
  // The capability object stays loaded, so this failure comes from parsing the cache text and not
  // from a missing capability.
  d.driverCapability = "{";
  EXPECT_FALSE(d.SetImgSettingsDefault());
  EXPECT_EQ(d.imgSetting.toArray(), before);
  EXPECT_NE(logged().find("setPrintSettingsDriverDefault : parseDriverDefaultSetting error"), std::string::npos);
}

TEST_F(DriverDefaults, DriverTranslationOfSettings) {
  ASSERT_TRUE(d.SetImgSettingsDefault());
  const CPrintSettings good = d.imgSetting;
  driver::DriverSettings out;
  ASSERT_TRUE(d.convPrintDriverSetting(good, out));
  // Size 4 is a listed paper, so the custom width is marked unused; compare size 81 below, which
  // fills it.
  EXPECT_EQ(out.customWidth, 0xFFFF);
  EXPECT_EQ(out.copies, 1);

  // Unset colour mode and duplex stay unset and the driver keeps its own.
  CPrintSettings unset = good;
  unset.colorMode = unset.duplex = -1;
  ASSERT_TRUE(d.convPrintDriverSetting(unset, out));
  EXPECT_EQ(out.grayscale, driver::kDriverSettingNotSet);
  EXPECT_EQ(out.duplex, driver::kDriverSettingNotSet);
  EXPECT_TRUE(d.conflictCheckDriver(unset));

  const struct {
    const char* name;
    void (*change)(CPrintSettings&);
    // Tag of the field that could not be translated. CheckConflict runs the translation on this
    // driver-processed printer, so its failures surface there too. Unlike colour mode and duplex,
    // borderless may not be left at -1.
    const char* log;
  } failures[] = {
      {"borderless unset", [](CPrintSettings& s) { s.borderless = -1; }, "[boderlessPrint]"},
      {"unknown media", [](CPrintSettings& s) { s.media = 85; }, "[mediaType]"},
      {"unknown quality", [](CPrintSettings& s) { s.printQuality = 77; }, "[quality]"},
  };
  for (const auto& f : failures) {
    CPrintSettings s = good;
    f.change(s);
    EXPECT_FALSE(d.CheckConflict(s)) << f.name;
    EXPECT_NE(logged().find(f.log), std::string::npos) << f.name;
  }

  // The user-defined size passes its dimensions.
  CPrintSettings custom = good;
  custom.size = 81;
  custom.papersizeCustomWidth = 12000;
  custom.papersizeCustomHeight = 30000;
  ASSERT_TRUE(d.convPrintDriverSetting(custom, out));
  EXPECT_EQ(out.customWidth, 12000);
  EXPECT_EQ(out.customHeight, 30000);

  // A disc medium prints on the driver's disc paper, known from the cache's
  // disc data; without that data the translation fails instead.
  CPrintSettings disc = good;
  disc.media = 8;
  ASSERT_TRUE(d.cdrData);
  ASSERT_TRUE(d.convPrintDriverSetting(disc, out));
  EXPECT_EQ(out.paperSize, d.cdrData->orgPaper);
  d.cdrData.reset();
  EXPECT_FALSE(d.convPrintDriverSetting(disc, out));
  EXPECT_NE(logged().find("[paperSize] no disc data"), std::string::npos);

  // Selector 0 reads the image settings, anything else the documents'.
  std::shared_ptr<driver::DevModeBlock> mode;
  std::shared_ptr<std::pair<int32_t, int32_t>> offset;
  std::shared_ptr<driver::PrintDpi> dpi;
  ASSERT_TRUE(d.getCurrentDriverSettingInfo(0, mode, offset, dpi));
  ASSERT_TRUE(mode && *mode);
  EXPECT_EQ(*offset, std::make_pair(0, 0));
  EXPECT_GT(dpi->x, 0);
  // Only docSetting is spoiled. The image settings still hold what made selector 0 succeed, so the
  // failure shows that selector 1 does not read them.
  d.docSetting.borderless = -1;
  EXPECT_FALSE(d.getCurrentDriverSettingInfo(1, mode, offset, dpi));
}
