/*
 * Checks the spooler calls of the Windows layer against a printer database copied from the test
 * bed. Each test gets a new folder named after the process id, with a settings file that leads the
 * layer to the copied database through HOME and XDG_DATA_HOME. The tests open a printer by name,
 * ask with a null buffer how many bytes a record takes, repeat the call with a buffer of that
 * size, then read the record. Failing calls are checked by their last-error code as well as their
 * result.
 */
#include "platform/win32/WinSpool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/spooler/PrinterDatabase.h"
#include "platform/text/Utf.h"

namespace fs = std::filesystem;
using namespace platform::win32;

namespace {

// The spooler fixture of the test bed, in a fresh roaming folder's spooler.
class WinSpool : public ::testing::Test {
 protected:
  // An old folder goes first: process ids are reused, and copy_file fails when its target exists.
  void SetUp() override {
    root = fs::temp_directory_path() / ("pl-spool-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const char* source = std::getenv("ORVANE_SOURCE_DIR");
    const fs::path fixture = fs::path(source ? source : "..") / "testbed" / "spooler" / "printers.json";
    spooler = root / "spool";
    fs::create_directories(spooler);
    fs::copy_file(fixture, spooler / "printers.json");
    fs::create_directories(root / "data" / "Orvane");
    // The stream is a temporary, so the settings are flushed and closed at the end of this
    // statement.
    std::ofstream(root / "data" / "Orvane" / "platform.json") << nlohmann::json{{"spoolerFolder", spooler.string()}};
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root); }

  HANDLE open(const char16_t* name) {
    // The call takes a mutable string, hence the copy.
    std::u16string n = name;
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(n.data(), &h, nullptr)) << platform::text::utf16ToUtf8(name);
    return h;
  }
  fs::path root, spooler;
};

// A null pointer gets its own text, so a comparison can tell it from an empty string.
std::string utf8(LPCWSTR p) { return p ? platform::text::utf16ToUtf8(p) : "<null>"; }

}  // namespace

TEST_F(WinSpool, PrinterInfoTwoIsSizedByTheFirstCall) {
  // Written in lower case, while the record read below has the stored spelling: lookup ignores
  // case.
  HANDLE h = open(u"orvane px-ka");
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  ASSERT_GT(needed, sizeof(PRINTER_INFO_2W));
  std::vector<BYTE> buffer(needed);
  DWORD again = 0;
  // One byte short fails too, and the full size is still reported.
  EXPECT_FALSE(GetPrinterW(h, 2, buffer.data(), needed - 1, &again));
  EXPECT_EQ(again, needed);
  ASSERT_TRUE(GetPrinterW(h, 2, buffer.data(), needed, &again));
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  EXPECT_EQ(utf8(info->pPrinterName), "Orvane PX-KA");
  EXPECT_EQ(utf8(info->pServerName), "\\\\srv");
  EXPECT_EQ(utf8(info->pShareName), "PXKA");
  EXPECT_EQ(utf8(info->pPortName), "IP_10.0.0.5");
  EXPECT_EQ(utf8(info->pDriverName), "Orvane PX-KA Series");
  EXPECT_EQ(info->Attributes, PRINTER_ATTRIBUTE_NETWORK | PRINTER_ATTRIBUTE_SHARED);
  EXPECT_EQ(info->pComment, nullptr);
  // The strings lie behind the structure in the caller's buffer, so they live as long as that
  // buffer.
  for (LPWSTR p : {info->pPrinterName, info->pPortName})
    EXPECT_TRUE(reinterpret_cast<BYTE*>(p) >= buffer.data() + sizeof(PRINTER_INFO_2W) &&
                reinterpret_cast<BYTE*>(p) < buffer.data() + needed);
  EXPECT_FALSE(GetPrinterW(h, 1, buffer.data(), needed, &again));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
  EXPECT_TRUE(ClosePrinter(h));
  EXPECT_FALSE(ClosePrinter(h));
  EXPECT_FALSE(GetPrinterW(h, 2, buffer.data(), needed, &again));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(WinSpool, DriverInfoAtLevelsTwoAndThree) {
  HANDLE h = open(u"Orvane PX-KA");
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed));
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 3, buffer.data(), needed, &needed));
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
  EXPECT_EQ(utf8(info->pConfigFile), (spooler / "drivers/PXKA/UNIDRVUI.DLL").string());
  std::vector<std::string> dependent;
  // The names follow one another, each with its terminator, and an empty name ends the list; the
  // step of length plus one skips the terminator.
  for (LPCWSTR f = info->pDependentFiles; *f; f += std::char_traits<char16_t>::length(f) + 1) dependent.push_back(utf8(f));
  EXPECT_EQ(dependent, (std::vector<std::string>{(spooler / "drivers/PXKA/UNIRES.DLL").string(),
                                                 (spooler / "drivers/PXKA/ORVNKA.cab").string(),
                                                 (spooler / "drivers/PXKA/OTHERZZ.CAB").string()}));
  EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &needed));
  // Level 2 has a size of its own, so the buffer is sized anew.
  buffer.assign(needed, 0);
  ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 2, buffer.data(), needed, &needed));
  EXPECT_EQ(utf8(reinterpret_cast<const DRIVER_INFO_2W*>(buffer.data())->pDataFile),
            (spooler / "drivers/PXKA/PXKA.GPD").string());
  ClosePrinter(h);

  HANDLE none = open(u"No Driver");
  // A printer without a driver still opens; the error comes with the driver query.
  EXPECT_FALSE(GetPrinterDriverW(none, nullptr, 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTER_DRIVER);
  ClosePrinter(none);
}

TEST_F(WinSpool, UnknownPrintersDoNotOpen) {
  // Starts as non-null, so that null afterwards proves the failed call cleared it.
  HANDLE h = reinterpret_cast<HANDLE>(1);
  std::u16string name = u"Nobody";
  EXPECT_FALSE(OpenPrinterW(name.data(), &h, nullptr));
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  fs::remove(spooler / "printers.json");
  name = u"Orvane PX-AB";
  EXPECT_FALSE(OpenPrinterW(name.data(), &h, nullptr));
  EXPECT_FALSE(platform::spooler::parsePrinters("{\"printers\": 3}", "/").has_value());
}
