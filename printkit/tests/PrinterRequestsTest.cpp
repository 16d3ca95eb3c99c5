// The discovery and printer registry requests: through the controller, and
// as a user runs them with pkcall, two processes one after the other over
// the same base folder.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "PkcallSupport.h"
#include "PrinterChannelSupport.h"
#include "platform/crypto/Digest.h"
#include "platform/dynlib/Library.h"
#include "printkit/sdk/KrelController.h"

using namespace orvane::sdk::rendering;
using Json = nlohmann::json;

namespace {

// A printer's id is the MD5 of its name in hex, so a test can name a printer without reading the
// id from a discovery first. The discovery test below checks the same rule from the other side: 32
// characters, and the editor's id equal to this hash.
std::string idOf(const std::string& name) { return platform::crypto::md5Hex(name); }
std::string arg(const std::string& name) { return Json{{"printerId", idOf(name)}}.dump(); }

using sdktest::buildDir;
using sdktest::pkcall;
using sdktest::runTool;

class Requests : public sdktest::PrinterTest {
 protected:
  // Copy replaces the base class's default of Shared, because tests below edit the printer list
  // and move the time of a driver's data file.
  Requests() : PrinterTest(testbed::SpoolerFixture::Mode::Copy) {}
  // The base folder is the one thing that two pkcall runs share, so what the second process knows
  // of printers, names and settings must have been stored below it by the first.
  std::string config() const { return Json{{"basePath", base / "sdk"}}.dump(); }
  std::string file(const std::string& name) const { return base / ("sdk/settings/printer/" + name); }
};

// Bodies are compared as whole texts. The keys stand in alphabetical order, as nlohmann::json
// dumps an object, so a new or renamed key fails the comparison as surely as another code.
const std::string kInitError = R"({"code":2001,"message":"Init error","result":"false"})";
const std::string kArgumentError = R"({"code":2002,"message":"Argument error","result":"false"})";
// A discovery answers one text per printer with isComplete "false" and then this item, which names
// no printer. It comes even when no printer was found.
const std::string kClosing = R"({"isComplete":"true","printerId":"","printerModelName":"","result":"true"})";

}  // namespace

TEST_F(Requests, BeforeInitSdkEachRequestAnswersItsFailureBody) {
  KrelController& c = KrelController::getInstance();
  // The controller is one object for the whole process, so a test that ran earlier may have left
  // it started. Ending it first makes the state known.
  c.TermSDK();
  // Discovery fails with its own code 2020 instead of 2001, and as a list of one text, because its
  // answers are a list also when it succeeds.
  EXPECT_EQ(c.StartDiscovery(R"({"time":0})"),
            std::vector<std::string>{R"({"code":2020,"message":"Start discovery error","result":"false"})"});
  EXPECT_EQ(c.StartDiscoveryVirtualPrinterKwix(R"({"time":0})").size(), 1u);
  // A failure keeps the fields of the success, emptied: no printers, number 0, blank texts. A
  // caller can read them without looking at the result first.
  EXPECT_EQ(c.GetRegisteredPrinterList(), R"({"code":2001,"message":"Init error","printers":[],"result":"false"})");
  EXPECT_EQ(c.GetRegisteredPrinterNumber(), R"({"code":2001,"message":"Init error","number":0,"result":"false"})");
  EXPECT_EQ(c.GETDefaultPrinter(),
            R"({"code":2001,"message":"Init error","printerId":"","printerModelName":"","result":"false"})");
  for (const std::string& answer : {c.StopDiscovery(), c.StopDiscoveryVirtualPrinterKwix(), c.ADDPrinter("{}"),
                                    c.RemovePrinter("{}"), c.SETDefaultPrinter("{}"), c.SetPrinterName("{}"),
                                    c.GetPrinterName("{}")})
    EXPECT_EQ(answer, kInitError);

  ASSERT_TRUE(c.InitSdk(config()));
  // A negative number, a missing time, words, text that is no JSON and a boolean are each refused
  // with one argument error and no closing item. A number written as text, as in the next check,
  // is accepted.
  for (const char* time : {R"({"time":-1})", "{}", R"({"time":"soon"})", "not json", R"({"time":true})"})
    EXPECT_EQ(c.StartDiscovery(time), std::vector<std::string>{kArgumentError}) << time;
  EXPECT_EQ(c.StartDiscovery(R"({"time":"5"})").back(), kClosing);
  EXPECT_EQ(c.StopDiscoveryVirtualPrinterKwix(), c.StopDiscovery());
  c.TermSDK();
}

// Goes through the library's C exports instead of the controller, since the memory layout of the
// answer exists only there: a table of count pointers, with the texts behind it in the same block.
TEST_F(Requests, TheDiscoveryBlockHoldsItsTextsAndTheirTable) {
  platform::dynlib::Library lib;
  ASSERT_TRUE(lib.open(buildDir() + "/lib/libprintkit.so")) << lib.error();
  auto start = lib.function<char** (*)(const char*, int*)>("startDiscovery");
  auto initSdk = lib.function<bool (*)(const char*)>("initSdk");
  auto termSDK = lib.function<bool (*)()>("termSDK");
  auto freeReturnValue = lib.function<void (*)(void*)>("freeReturnValue");
  // A name that the library does not export gives a null pointer, and calling it would crash the
  // test program, so the four are checked before the first call.
  ASSERT_TRUE(start && initSdk && termSDK && freeReturnValue);
  int count = -1;
  char** before = start(R"({"time":0})", &count);
  // A failure has the same shape as a success, a table with one text, and is released in the same
  // way.
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(before[0], R"({"code":2020,"message":"Start discovery error","result":"false"})");
  freeReturnValue(before);

  ASSERT_TRUE(initSdk(config().c_str()));
  char** texts = start(R"({"time":0})", &count);
  // Six printers of the test bed and the closing item.
  ASSERT_EQ(count, 7);
  const char* block = reinterpret_cast<const char*>(texts);
  // The first text must begin where the table ends. With 8-byte pointers that is 7 * 8 = 56 bytes
  // into the block, and each later text begins one byte past the NUL of the one before it.
  const char* end = block + count * sizeof(char*);
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(texts[i], end) << i;  // packed after the table, in order
    end += std::strlen(texts[i]) + 1;
  }
  EXPECT_STREQ(texts[count - 1], kClosing.c_str());
  // One release covers the table and the texts. They lie inside the block, so none of them may be
  // released by itself.
  freeReturnValue(texts);
  EXPECT_TRUE(termSDK());
}

TEST_F(Requests, AUserRegistersNamesAndSelectsPrintersAndASecondProcessSeesThem) {
  const std::string cfg = config();
  // pkcall takes the requests as a flat list, each name followed by its argument if it has one,
  // and prints one line per answer text. A discovery therefore fills several lines.
  const std::vector<std::string> first = pkcall({
      "initSdk", cfg, "startDiscovery", R"({"time":0})", "startDiscoveryVirtualPrinterKwix", R"({"time":0})",
      "addPrinter", arg("Orvane PX-202"), "addPrinter", arg("Orvane PX-303"), "setDefaultPrinter",
      arg("Orvane PX-303"), "setPrinterName", Json{{"printerId", idOf("Orvane PX-202")}, {"printerName", "Lab"}}.dump(),
      "getPrinterName", arg("Orvane PX-202"), "removePrinter", arg("Orvane PX-101"), "getRegisteredPrinterNumber",
      "getDefaultPrinter", "stopDiscovery", "stopDiscoveryVirtualPrinterKwix", "termSDK"});
  ASSERT_EQ(first.size(), 21u);
  EXPECT_EQ(first[0], "true");
  for (size_t i = 1; i <= 6; ++i) {
    const Json printer = Json::parse(first[i]);
    EXPECT_EQ(printer["isComplete"], "false");
    EXPECT_EQ(printer["printerId"].get<std::string>().size(), 32u);
  }
  EXPECT_EQ(first[7], kClosing);
  EXPECT_EQ(Json::parse(first[8])["printerId"], idOf("Orvane Planora Editor"));
  EXPECT_EQ(first[9], kClosing);
  const std::vector<std::string> expected = {
      R"({"result":"true"})", R"({"result":"true"})", R"({"result":"true"})", R"({"result":"true"})",
      R"({"printerName":"Lab","result":"true"})", R"({"result":"true"})", R"({"number":2,"result":"true"})",
      R"({"printerId":")" + idOf("Orvane PX-303") + R"(","printerModelName":"Orvane PX-303 Series","result":"true"})",
      R"({"result":"true"})", R"({"result":"true"})", "true"};
  EXPECT_EQ(std::vector<std::string>(first.begin() + 10, first.end()), expected);
  // The files left behind are what the second process starts from. The number in a printer's file
  // name stays its own: removing printer 1 does not renumber 2 and 3.
  for (const char* name : {"printer_manager.json", "printer_list.json", "common_printer_2.json", "common_printer_3.json"})
    EXPECT_TRUE(sdktest::exists(file(name))) << name;
  EXPECT_FALSE(sdktest::exists(file("common_printer_1.json")));  // the default printer, removed

  // No discovery is run here, so the default printer, the list and the name can come from nowhere
  // but the stored files. The lines are initSdk, default printer, list, name and termSDK.
  const std::vector<std::string> second = pkcall({"initSdk", cfg, "getDefaultPrinter", "getRegisteredPrinterList",
                                                  "getPrinterName", arg("Orvane PX-202"), "termSDK"});
  ASSERT_EQ(second.size(), 5u);
  EXPECT_EQ(second[1], expected[7]);
  const Json list = Json::parse(second[2]);
  ASSERT_EQ(list["printers"].size(), 2u);
  EXPECT_EQ(list["printers"][0]["printerId"], idOf("Orvane PX-303"));  // ascending ids
  EXPECT_EQ(second[3], R"({"printerName":"Lab","result":"true"})");

  // Without the editor installed the virtual discovery answers only its closing item.
  spooler.editPrinters([](Json& doc) {
    auto& printers = doc["printers"];
    printers.erase(std::remove_if(printers.begin(), printers.end(),
                                  [](const Json& p) { return p["name"] == "Orvane Planora Editor"; }),
                   printers.end());
  });
  // The parentheses around the expected vector are needed: the macro would otherwise take the
  // comma between its braces for the start of another argument.
  EXPECT_EQ(pkcall({"initSdk", cfg, "startDiscoveryVirtualPrinterKwix", R"({"time":0})"}),
            (std::vector<std::string>{"true", kClosing}));
}

TEST_F(Requests, EveryRequestAnswersBadArgumentsWithAFailureBody) {
  std::vector<std::string> args = {"initSdk", config(), "startDiscovery", R"({"time":0})"};
  const char* exports[] = {"addPrinter", "removePrinter", "setDefaultPrinter", "setPrinterName", "getPrinterName"};
  // Five requests times four arguments give 20 answers: text that is no JSON, an id that is a
  // number, the object wrapped in an array, and an empty argument.
  for (const char* e : exports)
    for (const char* bad : {"not json", R"({"printerId":5})", R"([{"printerId":"x"}])", ""}) {
      args.push_back(e);
      args.push_back(bad);
    }
  for (const char* e : {"startDiscovery", "startDiscoveryVirtualPrinterKwix"})
    for (const char* bad : {"not json", R"({"time":"x"})", R"({"time":[0]})"}) {
      args.push_back(e);
      args.push_back(bad);
    }
  int status = -1;
  const std::vector<std::string> lines = pkcall(args, &status);
  // pkcall ends with 0 although 26 of its answers are failures. A failed request shows in its
  // line, not in the exit status.
  EXPECT_EQ(status, 0);
  ASSERT_EQ(lines.size(), 1u + 7u + std::size(exports) * 4 + 6);
  for (size_t i = 8; i < lines.size(); ++i) EXPECT_EQ(lines[i], kArgumentError) << i;
  const std::vector<std::string> help = pkcall({"--help"}, &status, false);
  ASSERT_FALSE(help.empty());
  EXPECT_EQ(help.front().rfind("usage: pkcall", 0), 0u);
  EXPECT_EQ(status, 0);
}

TEST_F(Requests, CapabilityRequestsAnswerTheirFailureBodyWithTheLanguage) {
  const std::vector<std::string> lines =
      pkcall({"initSdk", config(),
              "getCapability", "not json", "getVirtualCapability", arg("Orvane PX-404")});
  ASSERT_EQ(lines.size(), 3u);
  const struct {
    size_t line;
    int code;
  } cases[] = {{1, 2002}, {2, 2003}};
  for (const auto& c : cases) {
    const Json answer = Json::parse(lines[c.line]);
    EXPECT_EQ(answer["code"], c.code) << c.line;
    // The failure body keeps the layout of a capability: SupportInfo holds the text "false" for
    // the size list, and the list itself is an empty text, not an empty array.
    EXPECT_EQ(answer["SupportInfo"]["sizeList"], "false") << c.line;
    EXPECT_EQ(answer["sizeList"], "") << c.line;
    EXPECT_FALSE(answer["lang"].get<std::string>().empty()) << c.line;
  }
}

// The capability requests read the language before the start-up check; without a
// base folder that read must not write its settings where the host happens to run.
TEST(RequestsBeforeStartUp, WriteNothingInTheHostsFolder) {
  sdktest::TempDir here;
  const std::filesystem::path before = std::filesystem::current_path();
  // The current folder belongs to the whole process and pkcall's process inherits it, so it is set
  // just for this run and put back at once, before a failing check can leave the other tests in a
  // temporary folder.
  std::filesystem::current_path(here.path());
  const std::vector<std::string> lines = pkcall({"getCapability", arg("Orvane PX-404"), "getVirtualCapability", "{}"});
  std::filesystem::current_path(before);
  // Two answers prove that both requests ran. Without that, a missing settings folder would show
  // nothing.
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(here.path()) / "settings"));
}

// A user's conversation about a large-format printer's settings and rolls, and
// the same printer after a restart, before and after its capability request.
TEST_F(Requests, SettingsAndRollsOfALargeFormatPrinterAlsoAfterARestart) {
  testbed::printer::SimulatedPrinter lfp(sdktest::loadModel("largeswap"), {});
  std::string error;
  // The printer must listen at the path made from its name before the SDK's process starts, since
  // that process reaches it there for its capability and rolls.
  ASSERT_TRUE(lfp.start(platform::spooler::printerSocketPath("Orvane LFP-9000"), error)) << error;
  const std::string id = idOf("Orvane LFP-9000"), printer = arg("Orvane LFP-9000");
  const std::string rollFit = Json{{"printerId", id}, {"width", 4000}, {"height", 3000}}.dump();
  // Roll 2, with a border: ((29700 - 600) / 10) * 600 / 254 = 6874 dots, 6874 * 3000 / 4000 = 5155.
  const std::string chosen = Json{{"printerId", id}, {"size", 34}, {"media", 15}, {"borderless", 1}, {"colorMode", 1},
                                  {"inputbinid", 40}, {"copies", 2}, {"renderingResolution", 2}}.dump();
  const std::vector<std::string> first =
      pkcall({"initSdk", config(), "startDiscovery", R"({"time":0})", "addPrinter", printer, "getCapability", printer,
              "setCurrentImgSettings", chosen, "getCurrentImgSettings", printer, "getRollWidthList", printer,
              "getPrintableAreaForRollFit", rollFit, "getInternalInfo", printer, "getPrinterStatus", "{}",
              "getIpAddress", printer, "getMacAddress", printer});
  ASSERT_EQ(first.size(), 18u);
  EXPECT_EQ(Json::parse(first[9])["result"], "true") << first[9];
  EXPECT_EQ(first[10], R"({"result":"true"})");
  const Json settings = Json::parse(first[11]);
  EXPECT_EQ(settings["inputbinid"], 40);
  EXPECT_EQ(settings["copies"], 2);
  EXPECT_EQ(first[12], R"({"printableArea":{"39":{"width":42000},"40":{"width":29700}},"result":"true"})");
  // 29700 is the width of roll 40 in the list above, the roll chosen as inputbinid, and the 600
  // taken off it are the two side margins of 300. Whole-number division drops the half of 5155.5.
  EXPECT_EQ(first[13], R"({"printableArea":{"height":5155,"marginBottom":300,"marginLeft":300,"marginRight":300,)"
                       R"("marginTop":300,"width":6874},"result":"true"})");
  EXPECT_EQ(Json::parse(first[14])["internalInfo"].get<std::string>().rfind("W", 0), 0u);
  // The status request succeeds with an argument that names no printer, unlike the two address
  // requests after it, which this printer does not support.
  EXPECT_EQ(first[15], R"({"result":"true"})");
  EXPECT_EQ(first[16], R"({"code":2019,"ipAddress":"","message":"Not support printer error","result":"false"})");
  EXPECT_EQ(first[17], R"({"code":2019,"macAddress":"","message":"Not support printer error","result":"false"})");

  // A restart: until its capability is read again every answer is a failure.
  const char* requests[] = {"setCurrentImgSettings", "setCurrentDocSettings", "setCurrentImgSettings2Default",
                            "setCurrentDocSettings2Default", "getCurrentImgSettings", "getCurrentDocSettings",
                            "getPrintableAreaForRollFit", "getRollWidthList", "getInternalInfo", "getDriverVersion"};
  std::vector<std::string> args = {"initSdk", config(), "startDiscovery", R"({"time":0})"};
  // Gives each request an argument it would accept, so that the failure can come only from the
  // missing capability. The two plain setters get the chosen settings, the roll fit its sizes, and
  // the rest, the "2Default" setters among them, just the id.
  for (const char* r : requests) {
    args.push_back(r);
    args.push_back(std::string(r).starts_with("set") && !std::string(r).ends_with("Default") ? chosen
                   : std::string(r) == "getPrintableAreaForRollFit"                             ? rollFit
                                                                                                : printer);
  }
  args.insert(args.end(), {"getCapability", printer, "getCurrentImgSettings", printer});
  const std::vector<std::string> second = pkcall(args);
  ASSERT_EQ(second.size(), 20u);
  for (size_t i = 0; i < std::size(requests); ++i) {
    const int code = Json::parse(second[8 + i])["code"];
    EXPECT_EQ(code, std::string(requests[i]).starts_with("set") ? 2006 : 2003) << requests[i];
  }
  EXPECT_EQ(Json::parse(second[18])["result"], "true");
  EXPECT_EQ(second[19], first[11]) << "the stored set, answered again";

  // Registered again with its responses kept, then asked with the printer
  // gone: the capability and the settings come from the registry, the rolls
  // need the printer.
  EXPECT_EQ(pkcall({"initSdk", config(), "startDiscovery", R"({"time":0})", "getCapability", printer, "addPrinter",
                    printer}).back(),
            R"({"result":"true"})");
  lfp.stop();
  const std::vector<std::string> third =
      pkcall({"initSdk", config(), "startDiscovery", R"({"time":0})", "getCapability", printer,
              "getCurrentImgSettings", printer, "getRollWidthList", printer, "getPrintableAreaForRollFit", rollFit});
  ASSERT_EQ(third.size(), 12u);
  EXPECT_EQ(Json::parse(third[8])["result"], "true");
  EXPECT_EQ(third[9], first[11]);
  // The communication error keeps an empty printableArea, while the two answers before it succeed
  // with the printer stopped.
  EXPECT_EQ(third[10], R"({"code":2004,"message":"Communication error","printableArea":{},"result":"false"})");
  EXPECT_EQ(Json::parse(third[11])["code"], 2004);
}

TEST_F(Requests, InformationRequestsBeforeInitSdkAnswerTheirFailureBodies) {
  KrelController& c = KrelController::getInstance();
  c.TermSDK();
  for (const std::string& answer :
       {c.SetCurrentImgSettings("{}"), c.SetCurrentDocSettings("{}"), c.SetCurrentImgSettings2Default("{}"),
        c.SetCurrentDocSettings2Default("{}"), c.GetPrintableAreaForRollFit("{}"), c.GetRollWidthList("{}"),
        c.GetInternalInfo("{}"), c.GetDriverVersion("{}"), c.GetPrinterStatus("{}")})
    EXPECT_EQ(answer, kInitError);
  const Json settings = Json::parse(c.GetCurrentImgSettings("{}"));
  EXPECT_EQ(settings["code"], 2001);
  // The failure carries the full set of setting fields with the code among them, so a caller finds
  // papersizeCustomWidth as an empty text and not as a missing key.
  EXPECT_EQ(settings.size(), 27u);
  EXPECT_EQ(settings["papersizeCustomWidth"], "");
  EXPECT_EQ(c.GetCurrentDocSettings("{}"), c.GetCurrentImgSettings("{}"));
  EXPECT_EQ(c.GetIpAddress("{}"), R"({"code":2001,"ipAddress":"","message":"Init error","result":"false"})");
  EXPECT_EQ(c.GetMacAddress("{}"), R"({"code":2001,"macAddress":"","message":"Init error","result":"false"})");
  ASSERT_TRUE(c.InitSdk(config()));
  // After the start even an argument that is no JSON is answered with success. The same request
  // failed above only because the SDK was not started.
  EXPECT_EQ(c.GetPrinterStatus("names no printer"), R"({"result":"true"})");
  c.TermSDK();
}

// What a person at a shell sees of the same printer through printerprobe.
TEST_F(Requests, PrinterprobePrintsTheAnswersAboutAPrinter) {
  testbed::printer::SimulatedPrinter lfp(sdktest::loadModel("largeswap"), {});
  std::string error;
  ASSERT_TRUE(lfp.start(platform::spooler::printerSocketPath("Orvane LFP-9000"), error)) << error;
  const std::string id = idOf("Orvane LFP-9000"), sdk = base / "sdk";
  // pkcall registers the printer under the base folder, and printerprobe, a program of its own run
  // once per case, finds it there through --base.
  ASSERT_EQ(pkcall({"initSdk", config(), "startDiscovery", R"({"time":0})", "addPrinter", arg("Orvane LFP-9000")}).back(),
            R"({"result":"true"})");
  int status = -1;
  // The order of the cases matters. set-img stores the settings that the later ones read: get-img
  // shows its 2 copies, and 5155 is the height on the 29700 roll of its input bin 40.
  const struct {
    std::vector<std::string> args;
    std::string answer;  // its beginning
    int exit;
  } cases[] = {
      {{"capability", id}, R"({"SupportInfo":{)", 0},
      {{"available", id}, R"({"borderlessprint":[{"attribute":)", 0},
      {{"set-img", id, R"({"size":34,"media":15,"borderless":1,"colorMode":1,"inputbinid":40,"copies":2})"},
       R"({"result":"true"})", 0},
      {{"get-img", id}, R"({"borderless":1,"colorMode":1,"copies":2,)", 0},
      {{"rollwidths", id}, R"({"printableArea":{"39":{"width":42000},"40":{"width":29700}},"result":"true"})", 0},
      {{"rollfit", id, "4000", "3000"}, R"({"printableArea":{"height":5155,)", 0},
      {{"internal-info", id}, R"({"internalInfo":"W)", 0},
      {{"driver-version", id}, R"({"majorVersion":0,"minorVersion":0,"result":"true"})", 0},
      {{"set-img", id, "not json"}, R"({"code":2002,)", 1},
      {{"rollfit", "nobody", "4000", "3000"}, R"({"code":2003,)", 1},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--base", sdk});
    const std::vector<std::string> lines = runTool("printerprobe", args, &status);
    ASSERT_EQ(lines.size(), 1u) << c.args[0];
    EXPECT_EQ(lines[0].rfind(c.answer, 0), 0u) << c.args[0] << ": " << lines[0];
    // The status is the one a wait call gives, not the exit code itself: a program that exits with
    // 1 leaves 256 there. Here 0 means success, 1 a failure answer and 2 a wrong command line.
    EXPECT_EQ(WEXITSTATUS(status), c.exit) << c.args[0];
  }
  runTool("printerprobe", {"rollfit", id}, &status);
  EXPECT_EQ(WEXITSTATUS(status), 2) << "the verb's texts and the base folder are needed";
  lfp.stop();
}

namespace {

// Every SDK log line written under the base folder so far; the files are removed after reading.
std::string sdkLog(const std::filesystem::path& base) {
  std::string all;
  std::error_code ec;
  // With an error code passed in, a log folder that does not exist yet gives an empty loop and an
  // empty text instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(base / "sdk" / "log", ec)) {
    all += sdktest::readFile(entry.path());
    // The next call must see the lines of the next process alone. A skip message left from an
    // earlier run would make a later check pass or fail wrongly.
    std::filesystem::remove(entry.path(), ec);
  }
  return all;
}

}  // namespace

// A driver-processed printer registered by one process is answered by the
// next from its kept driver cache, which is read from the driver again only
// after the driver's data file changed; before its capability is loaded the
// restarted process answers 2003.
TEST_F(Requests, ADriverPrinterIsAnsweredFromItsKeptCacheAfterARestart) {
  addPhotoPrinter();
  const std::string dataFile = spooler.ownDriverFolder("PHOTO") + "/ORVX.DAT";
  // The answers are alike whether they come from the cache or from the driver, so the log is what
  // tells the two apart.
  const std::string cfg = Json{{"basePath", base / "sdk"}, {"krelLogger", {{"logLevel", 1}}}}.dump();
  const std::string px910 = arg("Orvane PX-910");
  const std::vector<std::string> first = pkcall({"initSdk", cfg, "startDiscovery", R"({"time":0})", "getCapability",
                                                 px910, "addPrinter", px910, "getAvailableSettingsList", px910});
  ASSERT_GE(first.size(), 4u);
  // With the photo printer added, the discovery's length is not counted here. The last three lines
  // are picked from the end: capability, addPrinter, available settings.
  const Json capability = Json::parse(first[first.size() - 3]);
  EXPECT_EQ(capability["result"], "true");
  EXPECT_EQ(first[first.size() - 2], R"({"result":"true"})");
  const Json available = Json::parse(first.back());
  EXPECT_EQ(available["result"], "true");
  EXPECT_FALSE(available["borderlessprint"].empty());
  EXPECT_EQ(sdkLog(base.path()).find("Skip acquisition process from printer"), std::string::npos);

  // The restarted interface lists the registered printers first.
  const std::vector<std::string> second = pkcall({"initSdk", cfg, "getRegisteredPrinterList",
                                                  "getAvailableSettingsList", px910, "getCapability",
                                                  px910, "getAvailableSettingsList", px910, "getAvailableSettingsList",
                                                  arg("Orvane PX-404"), "getAvailableSettingsList", "not json"});
  ASSERT_EQ(second.size(), 7u);
  EXPECT_EQ(second[2], R"({"code":2003,"message":"Getting values error","result":"false"})") << "not loaded yet";
  EXPECT_EQ(Json::parse(second[3]), capability);
  EXPECT_EQ(Json::parse(second[4]), available);
  EXPECT_EQ(second[5], R"({"code":2003,"message":"Getting values error","result":"false"})") << "not registered";
  EXPECT_EQ(second[6], kArgumentError);
  std::string log = sdkLog(base.path());
  EXPECT_NE(log.find("Skip acquisition process from printer"), std::string::npos);
  EXPECT_NE(log.find("GetAvailableSettingsList in_PrinterId="), std::string::npos);

  // The file's contents stay as they were. Its time, moved on by one hour, is enough to make the
  // kept cache out of date.
  std::filesystem::last_write_time(dataFile, std::filesystem::last_write_time(dataFile) + std::chrono::hours(1));
  const std::vector<std::string> third = pkcall({"initSdk", cfg, "getRegisteredPrinterList", "getCapability", px910});
  ASSERT_EQ(third.size(), 3u);
  EXPECT_EQ(Json::parse(third[2])["sizeList"], capability["sizeList"]);
  log = sdkLog(base.path());
  EXPECT_EQ(log.find("Skip acquisition process from printer"), std::string::npos) << "read from the driver again";
  EXPECT_NE(log.find("createDriverCache END Orvane PX-910"), std::string::npos);
}

TEST_F(Requests, JobRequestsAnswerTheirFailureBodiesFromAShell) {
  // Just the start and end markers of a JPEG. It is enough of a file for the requests here, none
  // of which gets as far as printing.
  sdktest::writeFile(base / "p1.jpg", "\xFF\xD8\xFF\xD9");
  const std::string id = idOf("Orvane PX-101");
  // Takes the image list as free JSON so that wrong types can be put in: a number, or a list that
  // holds a number.
  const auto job = [&](const Json& images) { return Json{{"printerId", id}, {"printImage", images}}.dump(); };
  const std::vector<std::string> lines = pkcall(
      {"createImgJob", job("p1.jpg"), "executePrint", R"({"jobId":"1"})", "checkJobStatus", "{}",
       "initSdk", config(), "startDiscovery", R"({"time":0})", "addPrinter", arg("Orvane PX-101"),
       "createImgJob", "{}", "createImgJob", job(5), "createImgJob", job(Json::array({1})), "createImgJob",
       "not json", "createImgJob", job(Json::array({base / "p1.jpg"})), "createDocJob",
       Json{{"printerId", "unknown"}, {"printImage", base / "p1.jpg"}}.dump(), "checkJobStatus", "anything",
       "executePrint", R"({"jobId":"99"})", "executePrint", "not json", "cancelPrint", R"({"jobId":"99"})",
       "destroyJob", R"({"jobId":"99"})", "termSDK"});
  // 3 answers before the start, initSdk, 7 discovery texts, addPrinter, 11 job requests and
  // termSDK make 24.
  ASSERT_EQ(lines.size(), 3u + 1u + 7u + 1u + 11u + 1u);
  const std::string initJob = R"({"code":2001,"jobId":"","message":"Init error","result":"false"})";
  EXPECT_EQ(lines[0], initJob);
  const Json before = Json::parse(lines[1]);
  EXPECT_EQ(before["code"], 2001);
  EXPECT_EQ(before["isFinished"], "");
  EXPECT_FALSE(before["lang"].get<std::string>().empty());
  EXPECT_EQ(lines[2], kInitError);
  const std::string argumentJob = R"({"code":2002,"jobId":"","message":"Argument error","result":"false"})";
  const size_t at = 12;  // after initSdk, the discovery's texts and addPrinter
  // The four bad arguments in order: no fields, a number for the images, a list with a number in
  // it, and text that is no JSON.
  for (size_t i = at; i < at + 4; ++i) EXPECT_EQ(lines[i], argumentJob) << i;
  // A printer printed through its driver has no driver values yet; an unknown one no device.
  for (size_t i = at + 4; i < at + 6; ++i) EXPECT_EQ(Json::parse(lines[i])["code"], 2016) << i;
  // Once the SDK is started, checkJobStatus answers success without reading a job from its
  // argument. Before the start it gave a full failure body.
  EXPECT_EQ(lines[at + 6], R"({"result":"true"})");
  const Json missing = Json::parse(lines[at + 7]);
  // An unknown job is a print failure that repeats the id it was asked for. Cancelling the same id
  // succeeds, and destroying it fails with 2017.
  EXPECT_EQ(missing["code"], 2008);
  EXPECT_EQ(missing["jobId"], "99");
  const Json notJson = Json::parse(lines[at + 8]);
  EXPECT_EQ(notJson["code"], 2002);
  EXPECT_EQ(notJson["totalPage"], "");
  EXPECT_EQ(lines[at + 9], R"({"result":"true"})");
  EXPECT_EQ(Json::parse(lines[at + 10])["code"], 2017);
}
