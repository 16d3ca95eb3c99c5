// The print settings, capability and device records and their JSON forms,
// and a device's setting files.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "SdkTestSupport.h"
#include "printkit/base/JsonObject.h"
#include "printkit/base/KrelException.h"
#include "printkit/printer/capability/PrinterCapability.h"
#include "printkit/printer/device/PrinterDevice.h"
#include "printkit/printer/settings/PrintSettings.h"
#include "printkit/vesk/VeskTables.h"

using namespace orvane::sdk::rendering;
using printer::CPrintSettings;
using printer::CPrinterCapability;
using printer::CPrinterDevice;
using Json = nlohmann::json;

TEST(PrintSettings, DefaultsWriteAsNumbersOrEmptyTextsAndReadBack) {
  CPrintSettings defaults;
  const Json written = Json::parse(defaults.toJsonString());
  // There are 25 values but 24 keys, because spareValue is not written.
  EXPECT_EQ(written.size(), 24u);
  // Unset values do not all look alike: size and media write -1 as a number, copies writes 0, and
  // the other unset integers write an empty text.
  EXPECT_EQ(written["size"], -1);
  EXPECT_EQ(written["media"], -1);
  EXPECT_EQ(written["copies"], 0);
  // An unset custom dimension is the largest unsigned 32-bit number, and it is written as that
  // number, not as an empty text.
  EXPECT_EQ(written["papersizeCustomWidth"], 4294967295u);
  EXPECT_EQ(written["papersizeCustomHeight"], 4294967295u);
  size_t empty = 0;
  for (const auto& [key, value] : written.items()) empty += value == "";
  // The 24 keys less size, media, copies and the two custom dimensions.
  EXPECT_EQ(empty, 19u);

  CPrintSettings set;
  set.size = 4;
  set.duplex = 1;
  set.copies = -1;  // written as "", so read back as the default 0
  // Without a key the 7 is lost on the way through the text, and reading back gives the default
  // -1.
  set.spareValue = 7;
  set.papersizeCustomWidth = 12700;
  CPrintSettings back(set.toJsonString());
  EXPECT_EQ(back.size, 4);
  EXPECT_EQ(back.duplex, 1);
  EXPECT_EQ(back.copies, 0);
  EXPECT_EQ(back.spareValue, -1);
  EXPECT_EQ(back.papersizeCustomWidth, 12700u);
  EXPECT_EQ(back.papersizeCustomHeight, CPrintSettings::kUnsetDimension);
  EXPECT_EQ(back.media, -1);
}

TEST(PrintSettings, ReadsNumericTextsKeepsUnsetOnesAndSharesItsObjectWithCopies) {
  // A number may arrive as a text: "9" reads as 9. An empty or non-numeric text leaves the default
  // -1 and is no error, whereas input that is not JSON throws.
  CPrintSettings read(R"({"size":"9","duplex":"","colorMode":"x","other":1})");
  EXPECT_EQ(read.size, 9);
  EXPECT_EQ(read.duplex, -1);
  EXPECT_EQ(read.colorMode, -1);
  const CPrintSettings copy = read;
  // Copying the settings copies the pointer, so both point to one JSON object.
  EXPECT_EQ(copy.m_JsonObject, read.m_JsonObject);
  // Writing builds a new object instead of changing the shared one; otherwise the copy's object
  // would change with it. The new object holds the settings' own keys only, so "other" is gone
  // from it.
  read.toJsonObject();
  EXPECT_NE(copy.m_JsonObject, read.m_JsonObject);
  EXPECT_FALSE(read.m_JsonObject->getValue().contains("other"));
  EXPECT_THROW(CPrintSettings("not json"), util::CKrelException);

  // The binding order: the thirteenth value has no key.
  CPrintSettings ordered;
  std::array<int32_t, CPrintSettings::kValueCount> values{};
  // Each slot holds its own index, so two swapped bindings would show up as a wrong number.
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int32_t>(i);
  ordered.fromArray(values);
  EXPECT_EQ(ordered.copies, 11);
  EXPECT_EQ(ordered.spareValue, 12);
  EXPECT_EQ(ordered.customPapertype, 13);
  EXPECT_EQ(ordered.papersizeCustomHeight, 24u);
  // The two custom dimensions are unsigned but pass through the signed array, and they must come
  // back unchanged.
  EXPECT_EQ(ordered.toArray(), values);
}

namespace {

// Each entry gets the same print area, so entries differ only in id and margins. Margins not
// passed are zero.
VESK_PAPERSIZE_DEPENDENT_INFO paper(uint16_t id, std::array<int32_t, 4> border, std::array<int32_t, 4> borderless) {
  VESK_PAPERSIZE_DEPENDENT_INFO p{};
  p.version = 4;
  p.papersize = id;
  p.printarea_border_width = 20000;
  p.printarea_border_height = 28000;
  for (int i = 0; i < 4; ++i) {
    p.margin_border[i] = border[i];
    p.margin_borderless[i] = borderless[i];
  }
  return p;
}

}  // namespace

TEST(PrinterCapability, StandardAnswerOfAnEmptyRecord) {
  CPrinterCapability empty;
  const Json answer = Json::parse(empty.toJsonString());
  EXPECT_EQ(answer["sizeList"], Json::array());
  // The three parts are there even when no paper fills them.
  EXPECT_EQ(answer["printableArea"], Json::parse(R"({"border":{},"borderless":{},"duplex":{}})"));
  EXPECT_FALSE(answer.contains("printableArea2"));
  EXPECT_FALSE(answer.contains("printPurposeList"));
  EXPECT_FALSE(answer.contains("customPapertypeList"));
  const Json& support = answer["SupportInfo"];
  // SupportInfo holds texts, not booleans. For a standard record printableArea counts as supported
  // although its parts are empty, while the empty lists checked below answer "false".
  EXPECT_EQ(support["printableArea"], "true");
  EXPECT_EQ(support["printableArea2"], "false");
  // Names left out of the answer itself, such as printableArea2, still have an entry here.
  EXPECT_EQ(support.size(), 24u);
  for (const char* key : {"sizeList", "multiTrayObjPosList", "renderingResolutionList", "papersizeCustomWidthList"})
    EXPECT_EQ(support[key], "false") << key;
  // Every member of an answer is one of the names the failure answers walk.
  for (const auto& [key, value] : answer.items()) {
    // SupportInfo is not one of the list names. Any other member added to the answer needs its
    // name in kCapabilityListNames, or this loop fails.
    if (key == "SupportInfo") continue;
    EXPECT_NE(std::find(printer::kCapabilityListNames.begin(), printer::kCapabilityListNames.end(), key),
              printer::kCapabilityListNames.end())
        << key;
  }
}

TEST(PrinterCapability, LargeFormatAnswerInDotsWithoutWrappedNumbers) {
  CPrinterCapability lf;
  // The paper size table decides whether the record is large-format; putting the standard table
  // back, as at the end of this test, turns it standard again.
  lf.m_PaperSizeTable = printer::LargeFormatPaperSizeTable();
  lf.sizeList = {4, 81};
  lf.customPapertypeList = {3};
  lf.m_UserDefinedSizeSupported = true;
  // A4 with border margins top 300, left 300, bottom 500, right 300; the
  // user-defined size has no dimensions; a margin wider than the paper.
  lf.m_PapersizeInfoList = {paper(4, {300, 300, 500, 300}, {0, 0, 0, 0}), paper(81, {1, 1, 1, 1}, {}),
                            paper(90, {}, {})};
  VESK_INPUTBIN_DEPENDENT_INFO roll{};
  // The input bin ids, 38 and 39, become the keys under printableArea2 and
  // papersizeCustomWidthList.
  roll.inputbinid = 38;
  roll.papersize_custom_width_min = 8900;
  roll.papersize_custom_width_max = 111760;
  for (int i = 0; i < 4; ++i) roll.margin_border[i] = 300;
  // Index 2 is the bottom margin, which the answer repeats as marginBottom. Making it differ from
  // the other three exposes a mixed-up order.
  roll.margin_border[2] = 500;
  VESK_INPUTBIN_DEPENDENT_INFO wide = roll;
  wide.inputbinid = 39;
  for (int i = 0; i < 4; ++i) wide.margin_border[i] = 20000;  // wider than A4
  lf.m_RollInputbinInfoList = {roll, wide};

  const Json answer = Json::parse(lf.toJsonString());
  const Json& area = answer["printableArea2"];
  // A4 is 21000 by 29700 hundredths of a millimetre. Width: 21000 - 300 - 300 = 20400, times 600 /
  // 2540 gives 4818.9, cut to 4818. Height: 29700 - 300 - 500 = 28900 gives 6826.8, cut to 6826.
  // The print area of 20000 by 28000 set in paper() does not enter.
  EXPECT_EQ(area["38"]["border"]["4"], Json::parse(R"({"height":6826,"width":4818})"));
  EXPECT_EQ(area["38"]["border"]["marginBottom"], 500);
  // Size 81 is in sizeList and still left out, because it has no dimensions to subtract margins
  // from.
  EXPECT_FALSE(area["38"]["border"].contains("81"));
  EXPECT_FALSE(area["38"]["border"].contains("90"));
  EXPECT_EQ(area["38"]["borderless"], Json::object());
  // Two margins of 20000 leave 21000 - 40000 = -19000 in width and -10300 in height. Both must end
  // at 0; kept as unsigned numbers they would wrap to huge sizes.
  EXPECT_EQ(area["39"]["border"]["4"], Json::parse(R"({"height":0,"width":0})"));
  EXPECT_EQ(answer["papersizeCustomWidthList"]["38"], Json::parse(R"({"max":111760,"min":8900})"));
  EXPECT_EQ(answer["SupportInfo"]["printableArea2"], "true");
  EXPECT_EQ(answer["SupportInfo"]["papersizeCustomHeightRecommendedList"], "true");
  // Large-format answers carry this key even when the list is empty; standard answers leave it
  // out.
  EXPECT_EQ(answer["printPurposeList"], Json::array());
  EXPECT_FALSE(answer.contains("printableArea"));
  // The record's list holds a 3, yet the large-format answer leaves the key out.
  EXPECT_FALSE(answer.contains("customPapertypeList"));

  // An answer made before the record turned large-format leaves nothing in the next one.
  CPrinterCapability turned;
  // Builds a standard answer first, so that a printableArea kept from it would show in the
  // large-format answer that follows.
  turned.toJsonObject();
  turned.m_PaperSizeTable = printer::LargeFormatPaperSizeTable();
  EXPECT_FALSE(Json::parse(turned.toJsonString()).contains("printableArea"));
  turned.m_PaperSizeTable = printer::StandardPaperSizeTable();
  EXPECT_FALSE(turned.isLargeFormat());
}

TEST(PrinterDevice, RegistryTextRoundTripAndSettingsArrays) {
  Json file = {{"printerNameOfDriver", "Orvane PX-101"}, {"printerModelName", "Kitchen"},
               {"deviceCategory", "3"},   {"ipAddress", "10.0.0.5"},
               {"macAddress", "aa"},      {"modelName", "Orvane PX-101 Series"},
               {"portName", "USB001"},    {"connectType", 1},
               {"deviceID", "MFG:Orvane;"}, {"OSVersion", "W10.0"},
               {"pdrID", "p"},            {"extra", true}};
  std::vector<int32_t> img(25), doc(24, 5);
  for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<int32_t>(i);
  file["imgSetting"] = img;
  file["docSetting"] = doc;  // one short: not taken

  CPrinterDevice device(file.dump());
  // In the registry text printerModelName is the name given to the printer, while modelName is the
  // model itself.
  EXPECT_EQ(device.printerModelName, "Kitchen");
  EXPECT_EQ(device.modelName, "Orvane PX-101 Series");
  EXPECT_EQ(device.deviceCategory, 3);
  EXPECT_EQ(device.connectType, 1);
  EXPECT_EQ(device.imgSetting.spareValue, 12);
  EXPECT_EQ(device.imgSetting.papersizeCustomHeight, 24u);
  // A settings array of the wrong length is refused as a whole, so even its first value stays at
  // the default.
  EXPECT_EQ(device.docSetting.size, -1);
  EXPECT_TRUE(device.OSVersion.empty());  // the registry reads it itself
  // A number no integer holds, as a damaged file may carry: not taken either.
  Json damaged = file;
  // Starts from the full 25 values, so the length is right and only the element at index 4 can
  // cause the refusal.
  damaged["docSetting"] = img;
  damaged["docSetting"][4] = 1.4e73;
  CPrinterDevice fromDamaged(damaged.dump());
  // One bad element refuses all of docSetting, but the imgSetting beside it is still taken.
  EXPECT_EQ(fromDamaged.docSetting.toArray(), CPrintSettings().toArray());
  EXPECT_EQ(fromDamaged.imgSetting.spareValue, 12);
  // Nor a fraction, nor an integer that 32 bits would wrap to another setting.
  for (const Json& odd : {Json(1.5), Json(int64_t{1} << 32 | 3)}) {
    // The second value is 4294967299; cut to 32 bits it would be 3 and pass for an ordinary
    // setting.
    damaged["docSetting"][4] = odd;
    EXPECT_EQ(CPrinterDevice(damaged.dump()).docSetting.toArray(), CPrintSettings().toArray()) << odd;
  }
  device.printerId = "0123";
  const Json out = Json::parse(device.toJsonString());
  // Writing puts modelName under printerModelName, so "Kitchen" does not come out here.
  EXPECT_EQ(out["printerModelName"], "Orvane PX-101 Series");
  EXPECT_EQ(out["printerId"], "0123");
  // Members the class does not know survive, because the object read from the text is updated and
  // not built anew.
  EXPECT_EQ(out["extra"], true);
  EXPECT_EQ(device.toJsonObject(), device.m_JsonObject);

  CPrinterDevice found;
  found.printerId = "id";
  found.modelName = "m";
  // A device not read from a text writes only its id and model name.
  EXPECT_EQ(found.toJsonString(), R"({"printerId":"id","printerModelName":"m"})");
  // An empty object is a valid record and yields the defaults. Valid JSON of another kind, such as
  // 42 or an array, throws just like broken text.
  CPrinterDevice empty("{}");
  EXPECT_EQ(empty.deviceCategory, 1);
  EXPECT_EQ(empty.connectType, 4);
  for (const char* notARecord : {"{", "42", "[1]", "\"text\""})
    EXPECT_THROW(CPrinterDevice device(notARecord), util::CKrelException) << notARecord;
  found.modelName = "Orvane Planora Editor";
  // The match on the model name is exact, including upper and lower case.
  EXPECT_TRUE(found.isVirtualPrinter());
  found.modelName = "orvane planora editor";
  EXPECT_FALSE(found.isVirtualPrinter());
}

TEST(PrinterDevice, SettingFilesAreWrittenReadAndDeletedByNumber) {
  sdktest::TempBase base;
  const std::string folder = base / "settings/printer";
  // The folder has to exist beforehand: saveSettingFile does not create it, as the last check of
  // this test shows.
  sdktest::fs::create_directories(folder);
  CPrinterDevice device;
  device.capabilityResponse = "<capability/>";
  EXPECT_TRUE(device.saveSettingFile(3));
  EXPECT_TRUE(sdktest::exists(folder + "/GetCapabilityResponse_3"));
  // An empty response writes no file, so loading later cannot replace a kept value with an empty
  // one.
  EXPECT_FALSE(sdktest::exists(folder + "/GetConfigurationResponse_3"));

  CPrinterDevice loaded;
  loaded.configurationResponse = "kept";
  loaded.loadSettingFile(3);
  EXPECT_EQ(loaded.capabilityResponse, "<capability/>");
  EXPECT_EQ(loaded.configurationResponse, "kept");
  // Reading does not make the missing file.
  EXPECT_FALSE(sdktest::exists(folder + "/GetConfigurationResponse_3"));

  // A missing capability file does not keep the configuration file behind.
  sdktest::writeFile(folder + "/GetConfigurationResponse_4", "PGMvPg==");
  // A file that is not there does not count as a failure: number 4 has no capability file and
  // number 3 no configuration file, and both deletions answer true.
  EXPECT_TRUE(loaded.deleteSettingFile(4));
  EXPECT_FALSE(sdktest::exists(folder + "/GetConfigurationResponse_4"));
  EXPECT_TRUE(loaded.deleteSettingFile(3));
  EXPECT_FALSE(sdktest::exists(folder + "/GetCapabilityResponse_3"));

  CPrinterDevice driven;
  // For a driver-bound printer the capability goes to a file with _Driver_ in its name, and its
  // content is stored encoded rather than as the plain JSON text.
  driven.driverProcess = true;
  EXPECT_TRUE(driven.saveSettingFile(5));  // nothing to write
  driven.driverCapability = R"({"sizeList":[4]})";
  EXPECT_TRUE(driven.saveSettingFile(5));
  EXPECT_EQ(sdktest::readFile(folder + "/GetCapabilityResponse_Driver_5"), "eyJzaXplTGlzdCI6WzRdfQ==");
  sdktest::fs::remove_all(folder);
  EXPECT_FALSE(driven.saveSettingFile(5));
}
