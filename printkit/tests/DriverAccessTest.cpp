// Binding a printer's driver (escape, shared block, classic library), the
// refusals, the device modes it gives, and the paper sizes of the printer access.
#include <cstdio>

#include "PrinterTestSupport.h"
#include "platform/spooler/DriverModel.h"
#include "platform/win32/WinMapping.h"
#include "printkit/printer/driver/PrinterAccess.h"

using namespace orvane::sdk::rendering;
using driver::CPrinterAccess;
namespace w32 = ::platform::win32;

namespace {

class DriverAccess : public sdktest::PrinterTest {};

// Expected outcome of opening one printer. The kind and classic columns are compared only for a
// bound printer, so their values in the refused rows carry no meaning.
struct Route {
  const char* printer;
  bool bound;
  int32_t kind;
  bool classic;
  const char* logged;  // a text the refusal or the binding leaves in the log
};

// Asks the bound driver for its version through the binding. A get answers 0 on success, so any
// other answer becomes -1, which cannot be mistaken for a real version.
int32_t version(CPrinterAccess& access) {
  int32_t v = 0;
  return access.deviceMode(driver::KDM_FUNC_GET, driver::KDM_ITEM_VERSION, &v, sizeof v) == 0 ? v : -1;
}

}  // namespace

TEST_F(DriverAccess, EachRouteBindsOrIsRefused) {
  const Route routes[] = {
      {"Orvane PX-101", true, 1, false, nullptr},     // the escape's path query
      {"Orvane PX-202", true, 2, false, nullptr},     // the shared block; kind 1 refused by the driver
      {"Orvane PX-303", true, 2, true, nullptr},      // no escape: the configuration library
      {"Orvane PX-707", true, 2, true, nullptr},      // a 600-byte path either way: not taken
      {"Orvane PX-404", false, 0, false, "interface version 0x00020000 of Orvane PX-404 refused"},
      {"Orvane PX-606", false, 0, false, "outside/libORVXEXT.so lies outside the driver folder"},
      {"Orvane LFP-9000", false, 0, false, "KQDMEXOpen error"},
  };
  for (const Route& r : routes) {
    CPrinterAccess access;
    EXPECT_EQ(access.open(r.printer, "USB001", false), r.bound) << r.printer;
    EXPECT_EQ(access.hasDriverBinding(), r.bound) << r.printer;
    if (r.bound) {
      // Read only after a successful open, because a refused printer has no binding to look at.
      const driver::KQDMEXHandle& b = *access.getPrinterData()->driverBinding;
      EXPECT_EQ(b.interfaceKind, r.kind) << r.printer;
      EXPECT_EQ(b.osKind, 3) << r.printer;
      // A device mode entry is present just for the classic route, so it tells apart PX-202 and
      // PX-303, which both report kind 2.
      EXPECT_EQ(b.deviceModeEntry != nullptr, r.classic) << r.printer;
      // Whichever route was taken, the bound driver must answer a call, and with the accepted
      // version; PX-404 is refused for reporting 0x00020000.
      EXPECT_EQ(version(access), 0x00010000) << r.printer;
    }
    const std::string log = logged();
    if (r.logged != nullptr) {
      EXPECT_NE(log.find(r.logged), std::string::npos) << r.printer << "\n" << log;
    }
  }
}

TEST_F(DriverAccess, WhatTheBindingNeedsCanFailOnTheWay) {
  struct Failing {
    // Name of the platform call that is made to fail. A part after the slash narrows it, here to
    // the lookup of one exported function, so that other lookups still work.
    const char* call;
    const char* printer;
    bool bound;
    // Whether the binding still holds a wrapper handle. It is false in all rows: an extension
    // route that breaks off half way must leave nothing of itself in a binding made through the
    // configuration library.
    bool wrapped;
  };
  // A broken extension route falls back to the configuration library, so those rows still bind.
  // PX-303 is already on that library when its entry point is missing, and nothing is left to fall
  // back to.
  const Failing cases[] = {
      {"GetVersionExW", "Orvane PX-101", false, false},  // taken for the 9x family: nothing binds
      {"GetPrinterW", "Orvane PX-101", false, false},
      {"ExtEscape", "Orvane PX-101", true, false},        // no path: the configuration library
      {"CreateDCW", "Orvane PX-202", true, false},
      {"MapViewOfFile", "Orvane PX-202", true, false},
      {"GetProcAddress/EXTDDIWrapClose", "Orvane PX-101", true, false},
      {"GetProcAddress/KQDeviceMode2", "Orvane PX-303", false, false},
      {"LoadLibraryExW", "Orvane PX-101", false, false},
  };
  for (const Failing& c : cases) {
    // Replaces the failure of the previous case, so only one call fails at a time.
    api->failing = {{c.call, 0}};
    CPrinterAccess access;
    EXPECT_EQ(access.open(c.printer, "USB001", false), c.bound) << c.call;
    if (c.bound) {
      EXPECT_EQ(access.getPrinterData()->driverBinding->wrapperHandle != nullptr, c.wrapped) << c.call;
    }
  }
}

TEST_F(DriverAccess, ASharedBlockMadeBeforehandIsRefused) {
  // Someone who knows the name fills the block first with a library of their own.
  char name[48];
  // The block's name holds the process and thread ids, so this must run on the thread that later
  // calls open, or the names would differ. The text takes 33 characters, 17 for the prefix and 8
  // for each id, and fits the buffer with its terminator.
  std::snprintf(name, sizeof name, "OrvaneWJQvmExtDDI%08x%08x", w32::GetCurrentProcessId(), w32::GetCurrentThreadId());
  const std::u16string wide(name, name + std::char_traits<char>::length(name));
  w32::HANDLE planted = w32::CreateFileMappingW(w32::INVALID_HANDLE_VALUE, nullptr, w32::PAGE_READWRITE, 0, 1042,
                                                wide.c_str());
  ASSERT_NE(planted, nullptr);
  // This library lies in PX-202's own driver folder, so the folder check would not turn it down.
  // The refusal has to come from the block already being there.
  const std::string evil = spooler.driverFolder("PX202") + "/libORVXEXT.so";
  const std::u16string evilW(evil.begin(), evil.end());
  // Two bytes for each UTF-16 unit, with one unit more for the terminating null.
  ASSERT_TRUE(w32::detail::writeNamedBlock(wide, evilW.c_str(), (evilW.size() + 1) * 2));

  // Refused, the driver is bound through its configuration library instead.
  CPrinterAccess access;
  ASSERT_TRUE(access.open("Orvane PX-202", "WSD-5f3a9c", false));
  EXPECT_EQ(access.getPrinterData()->driverBinding->wrapperHandle, nullptr);
  EXPECT_NE(logged().find("exists already, refused"), std::string::npos);
  // The block goes with its last handle, which frees the name, so the next open can create its own
  // block and bind through the wrapper again.
  w32::CloseHandle(planted);
  CPrinterAccess again;
  ASSERT_TRUE(again.open("Orvane PX-202", "WSD-5f3a9c", false));
  EXPECT_NE(again.getPrinterData()->driverBinding->wrapperHandle, nullptr);
}

// Works on a copy, since the test adds a link, edits the driver's model file and changes folder
// permissions.
class DriverFolder : public sdktest::PrinterTest {
 protected:
  DriverFolder() : PrinterTest(testbed::SpoolerFixture::Mode::Copy) {}
};

TEST_F(DriverFolder, ALinkOutOfTheDriverFolderIsRefused) {
  const auto folder = sdktest::fs::path(spooler.ownDriverFolder("PX101"));
  // The link itself sits inside the driver folder and only its target is outside, so comparing the
  // path as written would let it through. The check has to follow the link.
  sdktest::fs::create_symlink(spooler.spooler() / "outside" / "libORVXEXT.so", folder / "libLINK.so");
  spooler.editJson("drivers/PX101/model.json",
                   [](nlohmann::json& m) { m["escape"]["extension"] = "libLINK.so"; });
  CPrinterAccess access;
  ASSERT_TRUE(access.open("Orvane PX-101", "USB001", false));
  EXPECT_EQ(access.getPrinterData()->driverBinding->wrapperHandle, nullptr);  // the configuration library
  EXPECT_NE(logged().find("libLINK.so lies outside the driver folder"), std::string::npos);

  // Nor is a library everyone may replace.
  spooler.editJson("drivers/PX101/model.json",
                   [](nlohmann::json& m) { m["escape"]["extension"] = "libORVXEXT.so"; });
  // The write permission is on the folder, which concerns the configuration library as much as the
  // extension. Both routes are closed, so open fails here, where the link above only caused a
  // fallback.
  sdktest::fs::permissions(folder, sdktest::fs::perms::others_write, sdktest::fs::perm_options::add);
  CPrinterAccess open;
  EXPECT_FALSE(open.open("Orvane PX-101", "USB001", false));
  sdktest::fs::permissions(folder, sdktest::fs::perms::others_write, sdktest::fs::perm_options::remove);
  // A failed open leaves the object usable: the same one succeeds once the permission is taken
  // away.
  EXPECT_TRUE(open.open("Orvane PX-101", "USB001", false));
}

TEST_F(DriverAccess, DefaultDeviceModesAreSimplexAndHoldTheSpoolersWholeMode) {
  // PX-202's driver builds a device mode shorter than the spooler's and with
  // duplex on, so the spooler's check writes more than the driver said.
  for (const char* printer : {"Orvane PX-202", "Orvane PX-303", "Orvane PX-101"}) {
    CPrinterAccess access;
    ASSERT_TRUE(access.open(printer, "USB001", false)) << printer;
    const driver::DevModeBlock& dm = access.getPrinterData()->devMode;
    EXPECT_EQ(dm.get()->dmDuplex, w32::DMDUP_SIMPLEX) << printer;
    // The block must have room for all that the mode claims to hold, including what the spooler
    // wrote beyond the size the driver gave.
    EXPECT_LE(dm.bytes(), dm.capacity) << printer;
    EXPECT_TRUE(access.restoreDefaultDevMode()) << printer;
  }
}

TEST_F(DriverAccess, TheVirtualPrinterOpensWithTheSpoolersDeviceModeAndNoBinding) {
  CPrinterAccess access;
  // The last argument opens the printer as the virtual one, which takes its device mode from the
  // spooler and looks for no driver binding.
  ASSERT_TRUE(access.open("Orvane Planora Editor", "nul:", true));
  EXPECT_FALSE(access.hasDriverBinding());
  EXPECT_EQ(access.getPrinterData()->devMode.get()->dmPaperSize, w32::DMPAPER_A4);
  int32_t count = 0;
  // A count query returns the number itself, unlike a get, which returns 0 on success. It is
  // answered here without a binding, whereas restoring the default device mode below is not
  // possible.
  EXPECT_EQ(access.deviceMode(driver::KDM_FUNC_COUNT, driver::KDM_ITEM_MEDIATYPE, &count, sizeof count), 3);
  EXPECT_FALSE(access.restoreDefaultDevMode());
  EXPECT_FALSE(access.open("Orvane PX-101", "USB001", false));  // one printer per object
  EXPECT_EQ(access.getPrinterData()->printerName, "Orvane Planora Editor");
}

TEST_F(DriverAccess, AFailedSpoolerDeviceModeClosesThePrinterOnce) {
  for (const char* failing : {"DocumentPropertiesW/0", "DocumentPropertiesW/2"}) {
    api->failing = {{failing, 0}};
    api->closed.clear();
    {
      // The inner scope makes the destructor run before the closes are counted. A handle closed
      // both by the failed open and by the destructor would show up as 2.
      CPrinterAccess access;
      EXPECT_FALSE(access.open("Orvane Planora Editor", "nul:", true)) << failing;
      EXPECT_FALSE(access.isOpen());
    }
    ASSERT_EQ(api->closed.size(), 1u) << failing;
    EXPECT_EQ(api->closed.begin()->second, 1) << failing;
    EXPECT_EQ(logged().find("ClosePrinter error"), std::string::npos) << failing;
  }
  api->failing = {{"OpenPrinterW", 0}};
  CPrinterAccess access;
  EXPECT_FALSE(access.open("Orvane PX-101", "USB001", false));
  EXPECT_NE(logged().find("OpenPrinterW error"), std::string::npos);
}

TEST_F(DriverAccess, PaperSizesByNumberAndByDimensions) {
  CPrinterAccess access;
  ASSERT_TRUE(access.open("Orvane PX-101", "USB001", false));
  // The two lists run in parallel: false gives the driver's paper numbers, true the SDK's sizes
  // for the same papers. Driver paper 9 is size 4, 260 is size 9, and 262 is size 20.
  EXPECT_EQ(access.getSizeList(false), (std::vector<int32_t>{9, 1, 260, 261, 262}));
  // 262 measures 104.8 x 241.3 mm: the row of 104.77 mm is found within half a unit.
  EXPECT_EQ(access.getSizeList(true), (std::vector<int32_t>{4, 1, 9, 10, 20}));
  // Pairs of SDK size and driver paper. A size without a match, such as 999, ends at paper 9. Size
  // 34 gives 66 although the printer's own list above does not hold that paper.
  const std::pair<int32_t, int32_t> papers[] = {{4, 9}, {81, 9}, {999, 9}, {9, 260}, {10, 261}, {20, 262}, {19, 9}, {34, 66}};
  for (const auto& [sdk, paper] : papers) EXPECT_EQ(access.getDriverPaperSize(sdk), paper) << sdk;

  // PX-202 reports sizes for its first two papers only: nothing is read past them.
  CPrinterAccess shorter;
  ASSERT_TRUE(shorter.open("Orvane PX-202", "WSD-5f3a9c", false));
  // The three papers without dimensions are reported as size 4, so the list keeps its length and
  // stays in step with the driver's papers.
  EXPECT_EQ(shorter.getSizeList(true), (std::vector<int32_t>{4, 1, 4, 4, 4}));
  EXPECT_EQ(shorter.getDriverPaperSize(9), 9);

  // Without the driver's answer the size list is empty, and size 9 falls back to paper 9 instead
  // of the 260 found before.
  api->failing = {{"DeviceCapabilitiesW/2", 0}};
  EXPECT_TRUE(access.getSizeList(true).empty());
  EXPECT_EQ(access.getDriverPaperSize(9), 9);
}

TEST_F(DriverAccess, SelectedAndUserPaperSizesGoIntoTheWorkingDeviceMode) {
  CPrinterAccess access;
  ASSERT_TRUE(access.open("Orvane PX-101", "USB001", false));
  w32::DEVMODEW* dm = access.getPrinterData()->devMode.get();
  EXPECT_TRUE(access.setPaperSizeSelectedItem(260));
  // The pointer is fetched again after each change, so that the checks do not rely on the block
  // staying at one address.
  dm = access.getPrinterData()->devMode.get();
  EXPECT_EQ(dm->dmPaperSize, 260);
  EXPECT_EQ(dm->dmPaperWidth, 1016);

  // The sides are given in hundredths of a millimetre, while a device mode counts in tenths: 10000
  // becomes 1000, or 100 mm. The driver's private part keeps the full 10000.
  ASSERT_TRUE(access.setUserPaperSize(10000, 15000));
  dm = access.getPrinterData()->devMode.get();
  EXPECT_EQ(dm->dmPaperSize, w32::DMPAPER_USER);
  EXPECT_EQ(dm->dmPaperWidth, 1000);
  EXPECT_EQ(dm->dmPaperLength, 1500);
  EXPECT_EQ(*platform::spooler::privateValue(dm, driver::KDM_ITEM_CUSTOMPRINTERPAPERSIZE_WIDTH), 10000);
  EXPECT_EQ(*platform::spooler::privateValue(dm, driver::KDM_ITEM_PRINTERPAPERSIZE), 256);
  EXPECT_EQ(*platform::spooler::privateValue(dm, driver::KDM_ITEM_FITTOPAGE), driver::KDM_OFF);
  // A side the device mode's 16 bits cannot hold is refused, not wrapped.
  EXPECT_FALSE(access.setUserPaperSize(400000, 15000));
  EXPECT_EQ(access.getPrinterData()->devMode.get()->dmPaperWidth, 1000);

  api->failing = {{"DocumentPropertiesW/10", 0}};
  EXPECT_FALSE(access.setPaperSizeSelectedItem(9));
  EXPECT_NE(logged().find("setPaperSizeSelectedItem : DocumentPropertiesW error"), std::string::npos);

  std::vector<std::pair<int32_t, int32_t>> map;
  access.getPaperSizeMap({2, 300, 999}, map);
  // A size with no match, here 999, is left out of the map, where getDriverPaperSize would answer
  // paper 9.
  EXPECT_EQ(map, (std::vector<std::pair<int32_t, int32_t>>{{2, 9}, {300, 260}}));
  access.getPaperSizeMap({1}, map);  // built once per open
  EXPECT_EQ(map.size(), 2u);
  const driver::DevModeBlock copy = CPrinterAccess::copyDevMode(dm);
  // A copy takes just the bytes the mode needs, while a working block may have spare room. Copying
  // null gives an empty block.
  EXPECT_EQ(copy.capacity, copy.bytes());
  EXPECT_FALSE(CPrinterAccess::copyDevMode(nullptr));
}
