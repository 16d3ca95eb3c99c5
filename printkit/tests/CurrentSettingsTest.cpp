// The printer manager's current-settings and information answers for a
// protocol printer whose capability is read, and for the same printer after a
// restart, before its capability request.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "PrinterChannelSupport.h"
#include "printkit/base/SdkError.h"
#include "printkit/printer/registry/PrinterManager.h"

namespace printer = orvane::sdk::rendering::printer;
namespace search = orvane::sdk::rendering::search;
using Json = nlohmann::json;

namespace {

// The searcher gives this id to its printer, and the request arguments use it to name that
// printer.
constexpr const char* kId = "0123456789abcdef0123456789abcdef";

// Finds one printer, made by the test.
class OnePrinter : public search::ISearchPrinter {
 public:
  explicit OnePrinter(std::function<void(printer::CPrinterDevice&)> make) : make_(std::move(make)) {}
  // Adds the printer only to an empty list, so a repeated search does not produce a second record
  // with the same id. The id is set before the test's function runs, which then fills in the rest.
  int32_t startSearch(int32_t, search::DeviceList& devices) override {
    if (!devices.empty()) return 0;
    auto device = std::make_unique<printer::CPrinterDevice>();
    device->printerId = kId;
    make_(*device);
    devices.push_back(std::move(device));
    return 0;
  }
  int32_t startSearchVirtualPrinter(int32_t, search::DeviceList&) override { return 0; }
  bool stopSearch() override { return true; }

 private:
  std::function<void(printer::CPrinterDevice&)> make_;
};

// The consumer model's printer on the command protocol, as the registry holds
// it before its first capability request.
void protocolPrinter(printer::CPrinterDevice& d) {
  d.printerNameOfDriver = d.printerModelName = "Orvane PX-101";
  d.modelName = "Orvane PX-101";
  d.portName = "USB001";
  d.connectType = 1;
}

// The same with its capability read.
void readPrinter(printer::CPrinterDevice& d) {
  protocolPrinter(d);
  const auto model = sdktest::loadModel("consumer");
  d.deviceID = model.deviceId;
  d.capabilityResponse = model.capability;
  d.configurationResponse = model.configuration;
  // The capability is parsed here directly instead of through a request, so no printer needs to be
  // on the channel.
  d.capability = std::make_unique<printer::CPrinterCapability>();
  // A failed ASSERT leaves only this helper; the calling test goes on with a half-filled record,
  // so look for the first failure reported.
  ASSERT_TRUE(d.capability->ParseCapability(model.capability));
  // The table has to be the one the parse chose, since size codes are looked up in it.
  d.paperSizeTable = d.capability->m_PaperSizeTable;
  // The defaults come last, once the texts, the capability and the table are in place.
  ASSERT_TRUE(d.SetImgSettingsDefault());
  ASSERT_TRUE(d.SetDocSettingsDefault());
}

class CurrentSettings : public sdktest::PrinterChannelTest {
 protected:
  CurrentSettings() : PrinterChannelTest(testbed::SpoolerFixture::Mode::Copy) {}
  // Gives the manager a searcher that finds one printer, runs a discovery and returns the
  // manager's own record. The reference is valid only as long as the manager, and a test that
  // changes a field through it changes what the next request sees.
  printer::CPrinterDevice& discover(printer::CPrinterManager& m, std::function<void(printer::CPrinterDevice&)> make) {
    m.setSearcher(std::make_unique<OnePrinter>(std::move(make)));
    std::vector<std::string> out;
    m.StartDiscovery(0, out);
    return *m.FindPrinterDevice(kId, false);
  }
  // The device's image settings as an argument, with changes. The printer
  // offers a paper gap and a loading media without naming defaults for them,
  // so a user chooses them.
  static std::string settings(const printer::CPrinterDevice& d, const Json& changes, bool image = true) {
    // The argument starts from what the device holds now, so it follows earlier accepted changes.
    // The given changes go in last and win over the values set here: a papergap of -1 replaces the
    // 1. A null stays in the argument as null and does not remove the setting.
    printer::CPrintSettings s = image ? d.getImgSetting() : d.getDocSetting();
    Json a = Json::parse(s.toJsonString());
    a["printerId"] = kId;
    a["papergap"] = 1;
    a["loadmedia"] = 1;
    a.update(changes);
    return a.dump();
  }
  static Json answer(const std::string& text) { return Json::parse(text); }
};

const std::string kTrue = R"({"result":"true"})";
// Parsed and dumped again so that key order and spacing match the manager's answers, which are
// compared as text.
std::string failure(int code) { return Json::parse(orvane::sdk::rendering::util::MakeErrorResult(code)).dump(); }

}  // namespace

TEST_F(CurrentSettings, SettingsChecksAnswerArgumentRangeAndConflictFailures) {
  printer::CPrinterManager m;
  printer::CPrinterDevice& d = discover(m, readPrinter);
  // The printer's lists: sizes 1, 4, 9, 16; the consumer model's other lists end below 20.
  const struct {
    const char* name;
    // Laid over an otherwise acceptable argument, so a refusal can only come from these values.
    Json changes;
    // 2002 answers a value that is missing, malformed or, for copies, outside 1 to 100. 2007
    // answers a well-formed value above the printer's largest, or a media and border choice that
    // do not go together. The size 4294967297 is 2 to the power of 32 plus 1: cut to 32 bits it
    // would become 1, a size the printer has, so it must be refused before it is narrowed.
    int code;  // 0: accepted
  } cases[] = {
      {"the defaults", Json::object(), 0},
      {"no duplex given: images print one-sided", {{"duplex", nullptr}}, 0},
      {"an unset extra setting as the answer shows it", {{"rotate", ""}, {"multiTrayObjPos", -1}}, 0},
      {"a hundred copies", {{"copies", 100}}, 0},
      {"copies as a text", {{"copies", "3"}}, 0},
      {"no size", {{"size", -1}}, 2002},
      {"no media", {{"media", 0}}, 2002},
      {"no colour mode where the printer offers one", {{"colorMode", ""}}, 2002},
      {"no paper gap where the printer offers one", {{"papergap", -1}}, 2002},
      {"no copies", {{"copies", 0}}, 2002},
      {"too many copies", {{"copies", 101}}, 2002},
      {"a size that would wrap to 1", {{"size", 4294967297ull}}, 2002},
      {"a setting that is no number", {{"rotate", "upright"}}, 2002},
      {"a setting that is a list", {{"paperSave", Json::array({1})}}, 2002},
      {"a size above the largest", {{"size", 17}}, 2007},
      {"a media above the largest", {{"media", 999}}, 2007},
      {"a quality above the largest", {{"printQuality", 99}}, 2007},
      {"a tray position above the largest", {{"multiTrayObjPos", 9}}, 2007},
      {"borderless plain paper", {{"media", 1}, {"borderless", 2}}, 2007},
  };
  for (const auto& c : cases) {
    // A copy, taken for each case, because the accepted cases do change the device: after the case
    // with copies as a text, the later ones start from 3 copies.
    const printer::CPrintSettings before = d.getImgSetting();
    const std::string a = m.SetCurrentImgSettings(settings(d, c.changes));
    if (c.code == 0) {
      EXPECT_EQ(a, kTrue) << c.name;
      continue;
    }
    EXPECT_EQ(a, failure(c.code)) << c.name;
    EXPECT_EQ(d.getImgSetting().toArray(), before.toArray()) << c.name << ": nothing changes on a failure";
  }
  // The null duplex of the second case ended up as 1, one-sided.
  EXPECT_EQ(d.getImgSetting().duplex, 1);

  // Arguments that name no printer, or a printer that is not there.
  for (const char* bad : {"not json", "[1]", R"({"printerId":5})", "{}"})
    EXPECT_EQ(m.SetCurrentImgSettings(bad), failure(2002)) << bad;
  // Setting on an unknown printer gives 2006, whereas reading the settings of one gives 2003.
  EXPECT_EQ(m.SetCurrentDocSettings(R"({"printerId":"nobody"})"), failure(2006));
}

TEST_F(CurrentSettings, DocumentsKeepTheirBorderAndTheEditorIsNotChecked) {
  printer::CPrinterManager m;
  printer::CPrinterDevice& d = discover(m, readPrinter);
  // The request asks for borderless 2 and succeeds, but 1 is stored: the choice is replaced
  // without a failure.
  ASSERT_EQ(m.SetCurrentDocSettings(settings(d, {{"borderless", 2}, {"size", 4}}, false)), kTrue);
  EXPECT_EQ(d.getDocSetting().borderless, 1) << "documents print with a border where the printer offers a choice";
  // Only the border is treated differently; the range check still applies to documents, and 9 is
  // above the largest tray position, 3.
  EXPECT_EQ(m.SetCurrentDocSettings(settings(d, {{"multiTrayObjPos", 9}}, false)), failure(2007));

  // The editor stores what its documents hold, unchecked.
  d.modelName = printer::kVirtualPrinterModelName;
  // The same tray position and the same plain paper without border are refused with 2007 for a
  // real printer in the first test.
  EXPECT_EQ(m.SetCurrentImgSettings(settings(d, {{"multiTrayObjPos", 9}, {"media", 1}, {"borderless", 2}})), kTrue);
  EXPECT_EQ(d.getImgSetting().multiTrayObjPos, 9);
}

TEST_F(CurrentSettings, TheSettingsAnswerHidesDuplexForImagesAndBorderForDocuments) {
  printer::CPrinterManager m;
  printer::CPrinterDevice& d = discover(m, readPrinter);
  const std::string arg = Json{{"printerId", kId}}.dump();
  const Json img = answer(m.GetCurrentImgSettings(arg));
  EXPECT_EQ(img["result"], "true");
  EXPECT_EQ(img["size"], d.imgSetting.size);
  // An empty text marks a setting that does not apply to the kind of print. The device still holds
  // a value for it, and the other answer shows its own.
  EXPECT_EQ(img["duplex"], "");
  EXPECT_EQ(img["borderless"], d.imgSetting.borderless);
  const Json doc = answer(m.GetCurrentDocSettings(arg));
  EXPECT_EQ(doc["borderless"], "");
  EXPECT_EQ(doc["duplex"], d.docSetting.duplex);
  const Json bad = answer(m.GetCurrentImgSettings("not json"));
  EXPECT_EQ(bad["code"], 2002);
  EXPECT_EQ(bad.size(), 27u) << "result, code, message and the 24 settings";
  // The settings keep their names in a failure, with empty values, so a caller reads the same
  // fields either way.
  EXPECT_EQ(bad["papersizeCustomHeight"], "");
  EXPECT_EQ(answer(m.GetCurrentDocSettings(R"({"printerId":"nobody"})"))["code"], 2003);
}

TEST_F(CurrentSettings, AStoredSetIsAnsweredAgainAfterARestart) {
  const std::string arg = Json{{"printerId", kId}}.dump();
  std::string stored;
  {
    // This block ends the life of the first manager, so the second one can know the printer only
    // from what was stored.
    printer::CPrinterManager m;
    printer::CPrinterDevice& d = discover(m, readPrinter);
    // The printer is added before its settings are stored, so that LoadAllPrinters finds a record
    // of it later.
    ASSERT_EQ(m.AddPrinter(arg), kTrue);
    ASSERT_EQ(m.SetCurrentImgSettings(settings(d, {{"copies", 7}, {"size", 4}})), kTrue);
    // Changed in memory only. The request for the defaults has to overwrite the 9, and the 1 copy
    // seen after the restart shows that the result was stored too.
    d.docSetting.copies = 9;
    ASSERT_EQ(m.SetCurrentDocSettings2Default(arg), kTrue);
    stored = m.GetCurrentImgSettings(arg);
    EXPECT_EQ(answer(stored)["copies"], 7);
  }
  // A new start knows the printer from the registry, its capability not yet.
  printer::CPrinterManager m;
  ASSERT_TRUE(m.LoadAllPrinters());
  printer::CPrinterDevice* d = m.FindPrinterDevice(kId, false);
  ASSERT_NE(d, nullptr);
  // The record is known, but its settings cannot be answered without a capability, and there are
  // no kept texts yet to read one from.
  EXPECT_EQ(m.GetCurrentImgSettings(arg), printer::SettingsFailureAnswer(2003));
  EXPECT_EQ(d->docSetting.copies, 1) << "the defaults were kept too";
  // Once its kept responses are read again, the stored set is answered (the
  // spooler's printer of that name binds a driver; this one is the protocol printer).
  d->driverProcess = false;
  const auto model = sdktest::loadModel("consumer");
  // No printer is on the channel in this test, so the capability can only come from these two
  // texts.
  d->capabilityResponse = model.capability;
  d->configurationResponse = model.configuration;
  // Compared as whole text with the answer before the restart, so the 7 copies, size 4 and the
  // rest must all have survived.
  EXPECT_EQ(m.GetCurrentImgSettings(arg), stored);

  // A record file that cannot be written back leaves the set as it was.
  d->capability = std::make_unique<printer::CPrinterCapability>();
  ASSERT_TRUE(d->capability->ParseCapability(model.capability));
  d->paperSizeTable = d->capability->m_PaperSizeTable;
  // Spoils the printer's own record file, found by the number the manager gave to the id, so that
  // the next attempt to store settings fails.
  sdktest::writeFile(base / ("settings/printer/" + m.GetCommonPrinterFileName(m.GetPrinterNumber(kId))), "broken");
  // 8 copies are valid by themselves; the 2006 comes from the storing. The device must still hold
  // 7, or memory and file would disagree after the failure.
  EXPECT_EQ(m.SetCurrentImgSettings(settings(*d, {{"copies", 8}})), failure(2006));
  EXPECT_EQ(d->imgSetting.copies, 7);
}

TEST_F(CurrentSettings, ARecordWithoutItsCapabilityAnswersEveryRequestWithAFailure) {
  const std::string arg = Json{{"printerId", kId}}.dump();
  const std::string rollArg = Json{{"printerId", kId}, {"width", 4000}, {"height", 3000}}.dump();
  printer::CPrinterManager m;
  // This record gets names and a port but no capability, which stays null throughout the test.
  printer::CPrinterDevice& d = discover(m, protocolPrinter);
  // After a start the kept texts may be back while the capability is not.
  for (bool keptTexts : {false, true}) {
    // In the second round both texts are present while the capability is still null. A request
    // that took the texts as proof of a capability would go wrong here.
    if (keptTexts) d.capabilityResponse = d.configurationResponse = sdktest::loadModel("large").capability;
    const struct {
      const char* name;
      std::function<std::string()> request;
      // Requests that change settings answer 2006, those that read answer 2003.
      int code;
    } cases[] = {
        {"setCurrentImgSettings", [&] { return m.SetCurrentImgSettings(R"({"printerId":")" + std::string(kId) +
                                                                       R"(","size":4,"media":1,"copies":1})"); },
         2006},
        {"setCurrentDocSettings", [&] { return m.SetCurrentDocSettings(R"({"printerId":")" + std::string(kId) +
                                                                       R"(","size":4,"media":1,"copies":1})"); },
         2006},
        {"setCurrentImgSettings2Default", [&] { return m.SetCurrentImgSettings2Default(arg); }, 2006},
        {"setCurrentDocSettings2Default", [&] { return m.SetCurrentDocSettings2Default(arg); }, 2006},
        {"getPrintableAreaForRollFit", [&] { return m.GetPrintableAreaForRollFit(rollArg); }, 2003},
        {"getRollWidthList", [&] { return m.GetRollWidthList(arg); }, 2003},
    };
    for (const auto& c : cases)
      EXPECT_EQ(answer(c.request())["code"], c.code) << c.name << (keptTexts ? " (texts kept)" : "");
    // Asked only while no text is kept: with the texts in place, reading the settings can bring
    // the capability back, as the restart test shows, and the record would no longer be the one
    // under test.
    if (!keptTexts) {
      // Pointers to the two member functions let one check serve both requests.
      for (auto get : {&printer::CPrinterManager::GetCurrentImgSettings, &printer::CPrinterManager::GetCurrentDocSettings})
        EXPECT_EQ((m.*get)(arg), printer::SettingsFailureAnswer(2003));
      EXPECT_EQ(m.GetInternalInfo(arg), failure(2003));
      EXPECT_EQ(m.GetDriverVersion(arg), failure(2003));
    }
  }
  // A record that was acquired through a table and then lost its capability.
  d.paperSizeTable = printer::LargeFormatPaperSizeTable();
  // The table alone says large-format here, so it must not be taken to mean that roll data can be
  // read.
  EXPECT_EQ(answer(m.GetRollWidthList(arg))["code"], 2003);
  // Asked of the device itself, without the manager in between, a null capability must still lead
  // to a failure answer.
  EXPECT_EQ(answer(d.GetRollWidthList())["code"], 2003);
  EXPECT_EQ(answer(d.GetPrintAreaForRollFit(4000, 3000, 40, 1, 600))["code"], 2003);
}

TEST_F(CurrentSettings, RollAnswersOfALargeFormatPrinterFromAFreshStatus) {
  printer::CPrinterManager m;
  // Like readPrinter but with the large model and without default settings; the test sets the
  // three settings it needs further down.
  printer::CPrinterDevice& d = discover(m, [](printer::CPrinterDevice& r) {
    protocolPrinter(r);
    const auto model = sdktest::loadModel("large");
    r.capabilityResponse = model.capability;
    r.configurationResponse = model.configuration;
    r.capability = std::make_unique<printer::CPrinterCapability>();
    ASSERT_TRUE(r.capability->ParseCapability(model.capability));
    r.paperSizeTable = r.capability->m_PaperSizeTable;
  });
  const std::string arg = Json{{"printerId", kId}}.dump();
  // No printer on the channel: the status cannot be read.
  EXPECT_EQ(answer(m.GetRollWidthList(arg))["code"], 2004);

  // The status of the model lists its rolls one way, the other model's the other.
  for (const char* model : {"large", "largeswap"}) {
    // Puts another printer on the channel while the device record stays the same, so each round
    // has to read the status anew.
    start(model);
    // Both layouts must lead to the same answer: roll 39 is 42000 wide and roll 40 is 29700, in
    // hundredths of a millimetre.
    EXPECT_EQ(m.GetRollWidthList(arg),
              R"({"printableArea":{"39":{"width":42000},"40":{"width":29700}},"result":"true"})")
        << model;
    // Selects the narrower roll. Had the widths been assigned to the wrong bins, the same
    // calculation with 42000 would give a width of 4889 instead of 3437.
    d.imgSetting.inputbinid = 40;
    d.imgSetting.borderless = 1;
    d.imgSetting.renderingResolution = 1;
    // ((29700 - 600) / 10) * 300 / 254 = 3437; 3437 * 3000 / 4000 = 2577.
    const Json a = answer(m.GetPrintableAreaForRollFit(Json{{"printerId", kId}, {"width", "4000"}, {"height", 3000}}.dump()));
    // The width was sent as a text and the height as a number, and both are read. Fractions are
    // dropped: 2577.75 becomes 2577.
    EXPECT_EQ(a["printableArea"]["width"], 3437) << model;
    EXPECT_EQ(a["printableArea"]["height"], 2577) << model;
  }
  // Zero, missing and negative measures are refused, and so is 8589934592, which is 2 to the power
  // of 33 and would become 0 if cut to 32 bits.
  for (const Json& bad : {Json{{"printerId", kId}, {"width", 0}, {"height", 3000}},
                          Json{{"printerId", kId}, {"height", 3000}},
                          Json{{"printerId", kId}, {"width", -4000}, {"height", 3000}},
                          Json{{"printerId", kId}, {"width", 4000}, {"height", 8589934592ull}}})
    EXPECT_EQ(m.GetPrintableAreaForRollFit(bad.dump()), failure(2002)) << bad;
  // A consumer printer has no rolls.
  d.paperSizeTable = printer::StandardPaperSizeTable();
  // The capability still lists the large printer's rolls; only the table was exchanged, and that
  // is enough for the refusal.
  EXPECT_EQ(m.GetRollWidthList(arg), failure(2003));
}

TEST_F(CurrentSettings, InternalInfoAndDriverVersion) {
  printer::CPrinterManager m;
  printer::CPrinterDevice& d = discover(m, readPrinter);
  const std::string arg = Json{{"printerId", kId}}.dump();
  // This first request also fills the device's OSVersion, which is why the expected text can be
  // built from it afterwards.
  const std::string info = m.GetInternalInfo(arg);
  EXPECT_EQ(answer(info)["result"], "true");
  EXPECT_EQ(answer(info)["internalInfo"], d.OSVersion + ",Unknown");
  // A search that may only match at position 0, so it tests for the leading W.
  EXPECT_EQ(d.OSVersion.rfind("W", 0), 0u);
  // Kept once read, as a stored one is.
  d.OSVersion = "W6.1";
  // A text already on the record is answered as it is, without asking the system again.
  EXPECT_EQ(answer(m.GetInternalInfo(arg))["internalInfo"], "W6.1,Unknown");
  // The plain record when the extended one is refused; "W" without either.
  d.OSVersion.clear();
  // Refusals are set by the number of the call, so the calls made so far are forgotten first. With
  // 1 the first call fails and the second succeeds, and the text comes out the same.
  api->calls.clear();
  api->failing["GetVersionExW"] = 1;
  EXPECT_EQ(m.GetInternalInfo(arg), info);
  d.OSVersion.clear();
  // 0 refuses each call, so neither record is read and only the W is left. The kept text was
  // emptied just before, as it would otherwise be answered.
  api->failing["GetVersionExW"] = 0;
  EXPECT_EQ(answer(m.GetInternalInfo(arg))["internalInfo"], "W,Unknown");
  // Removes the refusals so that they do not reach the driver requests that follow.
  api->failing.clear();

  spooler.editJson("printers.json", [](Json& doc) { doc["drivers"]["Orvane PX-101 Series"]["driverVersion"] = "10.3.7.1"; });
  EXPECT_EQ(m.GetDriverVersion(arg), R"({"majorVersion":10,"minorVersion":3,"result":"true"})");
  // The count starts again, so that the second call meant below is the second of the coming
  // request.
  api->calls.clear();
  api->failing["GetPrinterDriverW/6"] = 2;  // the size is known, the record does not come
  EXPECT_EQ(m.GetDriverVersion(arg), failure(2007));
  EXPECT_NE(logged().find("GetDriverVersion : GetDriverVersion acquire error"), std::string::npos);
  // A name without a printer behind it ends in the same 2007 as a driver record that cannot be
  // read.
  d.printerNameOfDriver = "Not Installed";
  EXPECT_EQ(m.GetDriverVersion(arg), failure(2007));
}
