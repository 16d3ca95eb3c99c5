// The printer manager over the spooler fixture: discovery answers,
// registration, selection and names, and the answers to bad arguments.
#include <nlohmann/json.hpp>

#include "PrinterTestSupport.h"
#include "platform/crypto/Digest.h"
#include "printkit/printer/registry/PrinterManager.h"

using namespace orvane::sdk::rendering;
using printer::CPrinterManager;
using Json = nlohmann::json;

namespace {

// Ends each discovery answer. The tests compare it as raw text, so key order, the empty ids and
// "true" as a quoted text all count.
const std::string kClosing = R"({"isComplete":"true","printerId":"","printerModelName":"","result":"true"})";

// A printer's id is the MD5 hex of its spooler name, so a test can address a printer without
// reading the id from a discovery first.
std::string idOf(const std::string& name) { return platform::crypto::md5Hex(name); }
std::string arg(const std::string& name) { return Json{{"printerId", idOf(name)}}.dump(); }

class Manager : public sdktest::PrinterTest {
 protected:
  // Tests that call spooler.editPrinters go through ManagerOnItsOwnSpooler and its Copy mode; the
  // tests on the default Shared mode leave the printer list as it is. Keep to that when adding a
  // test that edits.
  explicit Manager(testbed::SpoolerFixture::Mode mode = testbed::SpoolerFixture::Mode::Shared) : PrinterTest(mode) {}

  // Each call fills a new vector, so sizes and indexes belong to one discovery alone. Tests that
  // pass their own vector clear it before using it again.
  std::vector<std::string> discover(CPrinterManager& m) {
    std::vector<std::string> out;
    m.StartDiscovery(0, out);
    return out;
  }
  // Reads from disk on each call, so an expectation sees what the manager wrote and not what it
  // holds in memory.
  Json file(const std::string& name) const {
    return Json::parse(sdktest::readFile(base / ("settings/printer/" + name)));
  }
};

class ManagerOnItsOwnSpooler : public Manager {
 protected:
  ManagerOnItsOwnSpooler() : Manager(testbed::SpoolerFixture::Mode::Copy) {}
};

}  // namespace

TEST_F(Manager, DiscoveryAnswersOneTextPerPrinterAndSelectsTheDefaultPrinter) {
  CPrinterManager m;
  const std::vector<std::string> out = discover(m);
  // Six printers, one text each, plus the closing item.
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out.back(), kClosing);
  // The whole object is compared: a printer not yet registered answers exactly these four members.
  // The id comes from the plain name, while the model name carries " Series".
  EXPECT_EQ(Json::parse(out[0]), (Json{{"isComplete", "false"}, {"printerId", idOf("Orvane PX-101")},
                                       {"printerModelName", "Orvane PX-101 Series"}, {"result", "true"}}));
  EXPECT_EQ(Json::parse(out[4])["printerModelName"], "Orvane LFP-9000 Series");
  // The default printer is selected and, being registered by that, has its record.
  EXPECT_EQ(file("printer_list.json"), (Json{{idOf("Orvane PX-101"), "1"}}));
  EXPECT_EQ(file("printer_manager.json")["printer_manager_selected_id"], idOf("Orvane PX-101"));
  // The first printer registered gets number 1, and that number names its record file.
  EXPECT_EQ(file("common_printer_1.json")["printerNameOfDriver"], "Orvane PX-101");
  EXPECT_EQ(m.GetRegisteredPrinterList(),
            R"({"printers":[{"printerId":")" + idOf("Orvane PX-101") +
                R"(","printerModelName":"Orvane PX-101 Series"}],"result":"true"})");
  // Reloaded from the registry, the record answers what its file holds.
  const std::vector<std::string> again = discover(m);
  // Still seven: a registered printer replaces its search result in the answer instead of being
  // listed twice.
  ASSERT_EQ(again.size(), 7u);
  // Members are checked one by one here because the answer of a registered printer carries more
  // than the four above, printerNameOfDriver among them.
  const Json registered = Json::parse(again[0]);
  EXPECT_EQ(registered["printerNameOfDriver"], "Orvane PX-101");
  EXPECT_EQ(registered["printerModelName"], "Orvane PX-101 Series");
  EXPECT_EQ(registered["isComplete"], "false");
  EXPECT_EQ(m.StopDiscovery(), R"({"result":"true"})");
}

TEST_F(Manager, RegistrationSelectionAndNamesSurviveANewManager) {
  {
    CPrinterManager m;
    // No discovery has run on this manager, so it knows no printer with this id and cannot add it.
    EXPECT_EQ(m.AddPrinter(arg("Orvane PX-202")), R"({"code":2014,"message":"Add printer error","result":"false"})");
    discover(m);
    // The discovery already registered PX-101 as number 1 by selecting it, so these three take 2,
    // 3 and 4.
    for (const char* name : {"Orvane PX-202", "Orvane PX-303", "Orvane LFP-9000"})
      EXPECT_EQ(m.AddPrinter(arg(name)), R"({"result":"true"})") << name;
    EXPECT_EQ(m.AddPrinter(arg("Orvane PX-202")), R"({"result":"true"})");  // again: the same number
    EXPECT_EQ(m.GetRegisteredPrinterNumber(), R"({"number":4,"result":"true"})");
    EXPECT_EQ(m.SetDefaultPrinter(arg("Orvane PX-303")), R"({"result":"true"})");
    // PX-707 was discovered, as its later AddPrinter shows, but it is not registered yet.
    // Selecting by id needs a registration.
    EXPECT_EQ(m.SetDefaultPrinter(arg("Orvane PX-707")), R"({"code":2006,"message":"Setting values error","result":"false"})");
    EXPECT_EQ(m.SetPrinterName(Json{{"printerId", idOf("Orvane PX-303")}, {"printerName", "Studio"}}.dump()),
              R"({"result":"true"})");
    EXPECT_EQ(m.GetPrinterName(arg("Orvane PX-303")), R"({"printerName":"Studio","result":"true"})");
    EXPECT_EQ(m.RemovePrinter(arg("Orvane LFP-9000")), R"({"result":"true"})");
    EXPECT_EQ(m.RemovePrinter(arg("Orvane LFP-9000")), R"({"code":2015,"message":"Remove printer error","result":"false"})");
    // A registration whose record was deleted outside the SDK can still be removed.
    ASSERT_EQ(m.AddPrinter(arg("Orvane PX-707")), R"({"result":"true"})");
    // PX-707 holds number 5: 1 to 4 were given to PX-101, PX-202, PX-303 and LFP-9000, and the 4
    // freed by the removal is not used again.
    sdktest::fs::remove(base / "settings/printer/common_printer_5.json");
    EXPECT_EQ(m.RemovePrinter(arg("Orvane PX-707")), R"({"result":"true"})");
    EXPECT_FALSE(file("printer_list.json").contains(idOf("Orvane PX-707")));
    // The default printer is answered with its model name, not with the "Studio" set above; only
    // GetPrinterName answers that one.
    EXPECT_EQ(m.GetDefaultPrinter(), R"({"printerId":")" + idOf("Orvane PX-303") +
                                         R"(","printerModelName":"Orvane PX-303 Series","result":"true"})");
  }
  // The first manager is gone by now, so from here on the files alone carry the state.
  const Json list = file("printer_list.json");
  EXPECT_EQ(list[idOf("Orvane PX-202")], "2");
  EXPECT_FALSE(list.contains(idOf("Orvane LFP-9000")));
  // Naming the selected printer also reaches the manager file, where printerModelName holds the
  // given name.
  EXPECT_EQ(file("printer_manager.json")["printerModelName"], "Studio");

  CPrinterManager next;
  // This manager runs no discovery, so its answers can only come from the files.
  EXPECT_EQ(next.GetDefaultPrinter(), R"({"printerId":")" + idOf("Orvane PX-303") +
                                          R"(","printerModelName":"Orvane PX-303 Series","result":"true"})");
  const Json registered = Json::parse(next.GetRegisteredPrinterList());
  // PX-101, PX-202 and PX-303 remain; LFP-9000 and PX-707 were removed.
  ASSERT_EQ(registered["printers"].size(), 3u);
  EXPECT_EQ(next.GetPrinterName(arg("Orvane PX-303")), R"({"printerName":"Studio","result":"true"})");
  // A failure still carries printerName, as an empty text.
  EXPECT_EQ(next.GetPrinterName(arg("Orvane PX-707")),
            R"({"code":2003,"message":"Getting values error","printerName":"","result":"false"})");
  EXPECT_TRUE(next.FindPrinterDevice(idOf("Orvane PX-303"), false)->driverProcess);
}

TEST_F(Manager, ArgumentsThatAreNotJsonOrOfTheWrongKindAnswerTheArgumentFailure) {
  CPrinterManager m;
  discover(m);
  const std::string failure = R"({"code":2002,"message":"Argument error","result":"false"})";
  using Operation = std::string (CPrinterManager::*)(const std::string&);
  // One table of member pointers sends the same bad arguments through each operation. All must
  // answer 2002, not their own codes such as 2014 or 2015, so the argument is checked before any
  // printer is looked up.
  const Operation operations[] = {&CPrinterManager::AddPrinter, &CPrinterManager::RemovePrinter,
                                  &CPrinterManager::SetDefaultPrinter, &CPrinterManager::GetPrinterName,
                                  &CPrinterManager::SetPrinterName};
  for (Operation op : operations)
    for (const char* argument : {"not json", "", R"({"printerId":5})", "{}", "[1]", R"({"printerId":null})"})
      EXPECT_EQ((m.*op)(argument), failure) << argument;
  // The id is that of a registered printer, so only the numeric name can cause this failure.
  EXPECT_EQ(m.SetPrinterName(Json{{"printerId", idOf("Orvane PX-101")}, {"printerName", 5}}.dump()), failure);
  // Failures of the address calls keep their address key with an empty text.
  EXPECT_EQ(m.GetIpAddress(), R"({"code":2019,"ipAddress":"","message":"Not support printer error","result":"false"})");
  EXPECT_EQ(m.GetMacAddress(), R"({"code":2019,"macAddress":"","message":"Not support printer error","result":"false"})");
}

TEST_F(ManagerOnItsOwnSpooler, OfflinePrintersAreAnsweredFromTheirCachedResponses) {
  // Edited before the first discovery, so the manager never sees this printer online. The log line
  // checked below shows that status 128 makes it count as offline.
  spooler.editPrinters([](Json& doc) {
    for (auto& p : doc["printers"])
      if (p["name"] == "Orvane LFP-9000") p["status"] = 128;
  });
  CPrinterManager m;
  // Runs a full discovery per call, so each check sees the cache files as they are at that moment.
  auto lfpAnswered = [&] {
    for (const std::string& text : discover(m))
      if (Json::parse(text)["printerId"] == idOf("Orvane LFP-9000")) return true;
    return false;
  };
  EXPECT_FALSE(lfpAnswered());  // not registered
  // The search did find the printer, so it can be added although the discovery left it out of its
  // answer.
  ASSERT_EQ(m.AddPrinter(arg("Orvane LFP-9000")), R"({"result":"true"})");
  // The registration number forms the names of the cache files written below.
  const int32_t n = m.GetPrinterNumber(idOf("Orvane LFP-9000"));
  const std::string folder = base / "settings/printer/";
  sdktest::writeFile(folder + "GetCapabilityResponse_" + std::to_string(n), "PGEvPg==");
  m.LoadAllPrinters();
  EXPECT_FALSE(lfpAnswered());  // its configuration response is missing
  sdktest::writeFile(folder + "GetConfigurationResponse_" + std::to_string(n), "PGIvPg==");
  // Both responses are there now. No LoadAllPrinters came after the second file, so the discovery
  // itself has to pick it up.
  EXPECT_TRUE(lfpAnswered());
  EXPECT_NE(logged().find("StartDiscovery Offline Printer Orvane LFP-9000 Cash ON"), std::string::npos);
  // An offline printer bound to its driver needs no cache.
  EXPECT_NE(Json::parse(discover(m)[1])["printerId"], nullptr);
}

TEST_F(ManagerOnItsOwnSpooler, PrintersTheSpoolerNoLongerListsLeaveTheAnswer) {
  CPrinterManager m;
  ASSERT_EQ(discover(m).size(), 7u);
  spooler.editPrinters([](Json& doc) {
    auto& printers = doc["printers"];
    printers.erase(std::remove_if(printers.begin(), printers.end(),
                                  [](const Json& p) { return p["name"] == "Orvane PX-303"; }),
                   printers.end());
  });
  const std::vector<std::string> out = discover(m);
  ASSERT_EQ(out.size(), 6u);
  for (const std::string& text : out) EXPECT_NE(Json::parse(text)["printerId"], idOf("Orvane PX-303"));
  // Still known, so still removable once registered.
  EXPECT_NE(m.FindPrinterDevice(idOf("Orvane PX-303"), false), nullptr);
}

TEST_F(ManagerOnItsOwnSpooler, TheVirtualDiscoveryAnswersTheEditorOnlyWhenItIsInstalled) {
  CPrinterManager m;
  std::vector<std::string> out;
  m.StartDiscoveryVirtualPrinterKwix(0, out);
  // The editor and the closing item.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(Json::parse(out[0])["printerModelName"], "Orvane Planora Editor");
  // Known only from the virtual search: it can be added, not removed.
  EXPECT_EQ(m.AddPrinter(arg("Orvane Planora Editor")), R"({"result":"true"})");
  EXPECT_EQ(m.RemovePrinter(arg("Orvane Planora Editor")), R"({"code":2015,"message":"Remove printer error","result":"false"})");
  spooler.editPrinters([](Json& doc) {
    auto& printers = doc["printers"];
    printers.erase(std::remove_if(printers.begin(), printers.end(),
                                  [](const Json& p) { return p["name"] == "Orvane Planora Editor"; }),
                   printers.end());
  });
  out.clear();
  m.StartDiscoveryVirtualPrinterKwix(0, out);
  EXPECT_EQ(out, std::vector<std::string>{kClosing});
  // A failing search answers its failure and the closing item.
  api->failing = {{"EnumPrintersW", 0}};
  out.clear();
  m.StartDiscovery(0, out);
  // The closing item follows the failure too, so a caller that reads until isComplete is "true"
  // stops in either case. Its own result stays "true"; the failure shows only in the item before
  // it.
  EXPECT_EQ(out, (std::vector<std::string>{R"({"code":2020,"message":"Start discovery error","result":"false"})", kClosing}));
}
