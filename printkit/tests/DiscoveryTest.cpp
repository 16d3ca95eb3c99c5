// Discovery over the spooler fixture: which printers are kept and why, what a
// second search changes, the virtual printer, and the failures.
#include "PrinterTestSupport.h"
#include "platform/crypto/Digest.h"
#include "printkit/base/SdkError.h"
#include "printkit/printer/search/AllPrinterDiscovery.h"

using namespace orvane::sdk::rendering;
using search::CAllPrinterDiscovery;
using search::DeviceList;

namespace {

// Holds one discovery object and one device list for the whole test, so that a second search meets
// the records of the first. The spooler mode is a parameter for the derived fixture, whose tests
// edit the printers.
class Discovery : public sdktest::PrinterTest {
 protected:
  explicit Discovery(testbed::SpoolerFixture::Mode mode = testbed::SpoolerFixture::Mode::Shared)
      : PrinterTest(mode) {}
  CAllPrinterDiscovery discovery;
  DeviceList devices;

  // Gives a plain pointer into a record the list owns, or null when no record has that name. It
  // also serves to check that a record is still the same object after another search.
  const printer::CPrinterDevice* find(const std::string& name) const {
    for (const auto& d : devices)
      if (d->printerNameOfDriver == name) return d.get();
    return nullptr;
  }
};

class RepeatedDiscovery : public Discovery {
 protected:
  RepeatedDiscovery() : Discovery(testbed::SpoolerFixture::Mode::Copy) {}
};

// One expected record. The name is compared with both printerNameOfDriver and printerModelName,
// the driver with modelName, which holds the driver's name and not the printer's.
struct Kept {
  const char* name;
  const char* driver;
  int32_t connectType;
  bool isDefault, offline, driverProcess;
};

}  // namespace

TEST_F(Discovery, KeepsTheMakersPrintersThatItsDriverOrItsLanguageServes) {
  ASSERT_EQ(discovery.startSearch(0, devices), 0);
  const Kept kept[] = {
      {"Orvane PX-101", "Orvane PX-101 Series", 1, true, false, true},
      {"Orvane PX-101 (Office)", "Orvane PX-101 Series", 1, false, true, true},  // work offline
      {"Orvane PX-202", "Orvane PX-202 Series", 2, false, false, true},          // WSD port
      {"Orvane PX-303", "Orvane PX-303 Series", 1, false, false, true},          // classic binding
      {"Orvane LFP-9000", "Orvane LFP-9000 Series", 1, false, false, false},     // large format, no binding
      {"Orvane PX-707", "Orvane PX-707 Series", 1, false, false, true},
  };
  // The loop below indexes the table by device, so a longer list has to stop the test here.
  // Comparing by index also fixes the order in which the search returns the printers.
  ASSERT_EQ(devices.size(), std::size(kept));
  for (size_t i = 0; i < devices.size(); ++i) {
    const printer::CPrinterDevice& d = *devices[i];
    const Kept& k = kept[i];
    EXPECT_EQ(d.printerNameOfDriver, k.name);
    EXPECT_EQ(d.printerModelName, k.name);
    EXPECT_EQ(d.modelName, k.driver) << k.name;
    EXPECT_EQ(d.connectType, k.connectType) << k.name;
    EXPECT_EQ(d.isDefault, k.isDefault) << k.name;
    EXPECT_EQ(d.offline, k.offline) << k.name;
    EXPECT_EQ(d.driverProcess, k.driverProcess) << k.name;
    // The id depends on the printer's name alone, so it stays the same from one search to the
    // next, and two printers on one driver, such as PX-101 and its Office twin, still get
    // different ids.
    EXPECT_EQ(d.printerId, platform::crypto::md5Hex(k.name)) << k.name;
    EXPECT_TRUE(d.listedBySpooler);
  }
  // Left out: XPS and fax ports, a "FAX" driver, another maker, a version-4
  // driver, the virtual printer, a refused interface version, a library
  // outside its driver folder, and a printer whose driver cannot be read.
  const std::string log = logged();
  // An unreadable driver costs only its own printer: the search still returned 0 and the reason is
  // left in the log.
  EXPECT_NE(log.find("the driver of Orvane PX-808 (Broken) cannot be read, left out"), std::string::npos) << log;
  EXPECT_NE(log.find("defaultPrinterName : [Orvane PX-101]"), std::string::npos);
}

TEST_F(RepeatedDiscovery, ASecondSearchRefreshesAndForgetsNothingButMarksWhatIsGone) {
  ASSERT_EQ(discovery.startSearch(0, devices), 0);
  // Kept across the second search on purpose: the record must be updated in place, not replaced by
  // a new one, so that pointers held elsewhere stay good.
  const printer::CPrinterDevice* px101 = find("Orvane PX-101");
  // Makes one change of each kind: PX-101 loses its default mark and goes offline, PX-202 is
  // renamed and PX-303 is removed.
  spooler.editPrinters([](nlohmann::json& doc) {
    auto& printers = doc["printers"];
    for (auto& p : printers) {
      if (p["name"] == "Orvane PX-101") {
        p.erase("default");
        p["status"] = 128;  // offline
      }
      if (p["name"] == "Orvane PX-202") p["name"] = "Orvane PX-202 (Lab)";
    }
    printers.erase(std::remove_if(printers.begin(), printers.end(),
                                  [](const nlohmann::json& p) { return p["name"] == "Orvane PX-303"; }),
                   printers.end());
  });
  ASSERT_EQ(discovery.startSearch(0, devices), 0);
  EXPECT_EQ(find("Orvane PX-101"), px101);
  EXPECT_TRUE(px101->offline);
  EXPECT_FALSE(px101->isDefault);
  // Six records from the first search plus the renamed PX-202, which counts as a new printer. Its
  // old name and the removed PX-303 stay in the list with listedBySpooler false.
  ASSERT_EQ(devices.size(), 7u);
  EXPECT_FALSE(find("Orvane PX-303")->listedBySpooler);
  EXPECT_FALSE(find("Orvane PX-202")->listedBySpooler);
  EXPECT_TRUE(find("Orvane PX-202 (Lab)")->listedBySpooler);
  EXPECT_TRUE(find("Orvane PX-101")->listedBySpooler);

  // No printers at all: nothing changes but the marks.
  spooler.editPrinters([](nlohmann::json& doc) { doc["printers"] = nlohmann::json::array(); });
  ASSERT_EQ(discovery.startSearch(0, devices), 0);
  EXPECT_EQ(devices.size(), 7u);
}

TEST_F(RepeatedDiscovery, TheVirtualPrinterWhenItIsInstalledAndNothingWhenNot) {
  ASSERT_EQ(discovery.startSearchVirtualPrinter(0, devices), 0);
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0]->printerNameOfDriver, "Orvane Planora Editor");
  EXPECT_EQ(devices[0]->modelName, "Orvane Planora Editor");  // its version-4 driver is no bar
  EXPECT_EQ(devices[0]->printerId, platform::crypto::md5Hex("Orvane Planora Editor"));
  EXPECT_FALSE(devices[0]->driverProcess);
  // The record keeps its printer open after the search has returned.
  EXPECT_TRUE(devices[0]->printerAccess->isOpen());

  spooler.editPrinters([](nlohmann::json& doc) {
    auto& printers = doc["printers"];
    printers.erase(std::remove_if(printers.begin(), printers.end(),
                                  [](const nlohmann::json& p) { return p["name"] == "Orvane Planora Editor"; }),
                   printers.end());
  });
  // A fresh list, as the first one still holds the virtual printer. A missing virtual printer is
  // no error: the answer is 0 and the list stays empty.
  DeviceList none;
  EXPECT_EQ(discovery.startSearchVirtualPrinter(0, none), 0);
  EXPECT_TRUE(none.empty());
}

TEST_F(Discovery, FailuresOfTheSpoolerAndOfTheDigest) {
  api->failing = {{"EnumPrintersW", 2}};  // the call with the buffer
  EXPECT_EQ(discovery.startSearch(0, devices), util::START_DISCOVERY_ERROR);
  // Clearing the recorded calls starts the count afresh, so the second EnumPrintersW call fails
  // for this search as well.
  api->calls.clear();
  EXPECT_EQ(discovery.startSearchVirtualPrinter(0, devices), util::START_DISCOVERY_ERROR);
  EXPECT_TRUE(devices.empty());
  EXPECT_NE(logged().find("Discovery printer error"), std::string::npos);

  api->failing.clear();
  // The digest makes the printer id, so no record can be finished without it. That gives
  // SYSTEM_ERROR, apart from the error for a spooler that cannot be listed, and no half-made
  // record reaches the list.
  api->failHash = true;
  EXPECT_EQ(discovery.startSearch(0, devices), util::SYSTEM_ERROR);
  EXPECT_EQ(discovery.startSearchVirtualPrinter(0, devices), util::SYSTEM_ERROR);
  EXPECT_TRUE(devices.empty());

  // The first printer's driver cannot be read; the others are still found.
  api->failHash = false;
  api->calls.clear();
  // The default printer's name cannot be read either. That does not stop the search; the printers
  // are just found without a default mark.
  api->failing = {{"GetPrinterDriverW/6", 2}, {"GetDefaultPrinterW", 0}};
  ASSERT_EQ(discovery.startSearch(0, devices), 0);
  EXPECT_EQ(find("Orvane PX-101"), nullptr);
  EXPECT_NE(find("Orvane PX-202"), nullptr);
  EXPECT_FALSE(find("Orvane PX-101 (Office)")->isDefault);
  EXPECT_FALSE(discovery.stopSearch());
}

TEST(DiscoveryRules, PortKindsAndLargeFormatModels) {
  // Kind 1 is USB or QVKQNP_, kind 2 is WSD, and 0 is anything else. The prefix is case-sensitive
  // and needs something after it: USB001 counts, while USB01 is too short and QVKQNP_ and WSD-
  // have nothing behind them.
  const std::pair<const char*, int32_t> ports[] = {
      {"USB001", 1}, {"USB01", 0},     {"USB", 0},       {"usb001", 0}, {"QVKQNP_1", 1},
      {"QVKQNP_", 0}, {"WSD-1", 2},    {"WSD-", 0},      {"LPT1:", 0},  {"FILE:", 0},
  };
  for (const auto& [port, kind] : ports) EXPECT_EQ(CAllPrinterDiscovery::getConnectType(port), kind) << port;
  EXPECT_TRUE(CAllPrinterDiscovery::isLargeFormatModel("Orvane LFP-9000 Series"));
  EXPECT_FALSE(CAllPrinterDiscovery::isLargeFormatModel("Orvane PX-101 Series"));
  EXPECT_FALSE(CAllPrinterDiscovery::isLargeFormatModel("orvane lfp-9000"));
}
