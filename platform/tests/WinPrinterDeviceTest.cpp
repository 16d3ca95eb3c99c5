// The spooler's enumeration, device-mode, capability, device-context, escape,
// shared-block, loader and version calls over the print SDK's spooler fixture.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/spooler/DriverModel.h"
#include "platform/text/Utf.h"
#include "platform/win32/WinGdi.h"
#include "platform/win32/WinLoader.h"
#include "platform/win32/WinMapping.h"
#include "platform/win32/WinSpool.h"
#include "platform/win32/WinSystem.h"
#include "testbed/driver/SpoolerFixture.h"

using namespace platform::win32;
using platform::text::utf16ToUtf8;
using platform::text::utf8ToUtf16;

namespace {

// Checks the printer side of the Win32 layer against the fixture's known set of printers and
// drivers. Many of these calls work in two steps: the first, without a buffer, reports the size
// needed, and the second fills a buffer of that size. The helpers wrap this for enumeration and
// for device modes. Structures come back with pointers into the caller's buffer, so the buffer
// must outlive them. The later tests cover named shared memory, library loading and system
// queries, which need no printer.
class PrinterDevice : public ::testing::Test {
 protected:
  testbed::SpoolerFixture fixture;

  // Runs the size call and then the real one. The buffer belongs to the caller because the strings
  // of the returned entries lie in it. It suits only flags that match at least one printer: with
  // no match the size call succeeds, and the first expectation here fails.
  static std::vector<PRINTER_INFO_2W> enumerate(DWORD flags, std::vector<BYTE>& buffer) {
    DWORD needed = 0, returned = 7;
    EXPECT_FALSE(EnumPrintersW(flags, nullptr, 2, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    buffer.assign(needed, 0);
    EXPECT_TRUE(EnumPrintersW(flags, nullptr, 2, buffer.data(), needed, &needed, &returned));
    const auto* first = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    return {first, first + returned};
  }
  static std::u16string name(const char* utf8) { return utf8ToUtf16(utf8); }
};

// Returns the device mode as raw bytes, since the driver's private data follows the public
// structure and a plain DEVMODEW could not hold it. With DM_IN_BUFFER in the mode, the settings
// passed in are merged into the result.
std::vector<BYTE> devModeOf(const char* printer, DWORD mode = DM_OUT_BUFFER, DEVMODEW* in = nullptr) {
  std::u16string n = utf8ToUtf16(printer);
  const LONG size = DocumentPropertiesW(nullptr, nullptr, n.data(), nullptr, nullptr, 0);
  EXPECT_GT(size, static_cast<LONG>(sizeof(DEVMODEW))) << printer;
  // A failed size query is negative and would turn into a huge length, so it gives an empty buffer
  // instead.
  std::vector<BYTE> out(size > 0 ? size : 0);
  EXPECT_EQ(DocumentPropertiesW(nullptr, nullptr, n.data(), reinterpret_cast<DEVMODEW*>(out.data()), in, mode), IDOK);
  return out;
}

}  // namespace

TEST_F(PrinterDevice, EnumeratesEveryPrinterWithItsStateAndTheDefault) {
  std::vector<BYTE> buffer;
  const auto printers = enumerate(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, buffer);
  // This stops the test on a wrong count, because entries 1 and 14 are indexed below.
  ASSERT_EQ(printers.size(), 15u);
  EXPECT_EQ(utf16ToUtf8(printers[1].pPrinterName), "Orvane PX-101 (Office)");
  EXPECT_EQ(utf16ToUtf8(printers[1].pPortName), "QVKQNP_10.0.0.7");
  EXPECT_TRUE(printers[1].Attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE);
  EXPECT_FALSE(printers[0].Attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE);
  // An undescribed driver is still the printer's driver name.
  EXPECT_EQ(utf16ToUtf8(printers[14].pDriverName), "Orvane PX-808 Series");
  // The strings must lie behind the array of 15 structures and inside the same buffer; a pointer
  // elsewhere could dangle once the call has returned.
  for (const auto& p : printers)
    EXPECT_TRUE(reinterpret_cast<const BYTE*>(p.pPrinterName) >= buffer.data() + 15 * sizeof(PRINTER_INFO_2W) &&
                reinterpret_cast<const BYTE*>(p.pPrinterName) < buffer.data() + buffer.size());
  // With no connections there is nothing to store, so the call succeeds even without a buffer.
  DWORD needed = 0, returned = 0;
  EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(returned, 0u);
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 1, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);

  DWORD chars = 0;
  EXPECT_FALSE(GetDefaultPrinterW(nullptr, &chars));
  // The 13 characters of the name plus its terminator.
  EXPECT_EQ(chars, 14u);
  // The filler makes a missing terminator show: the comparison would then see a trailing x.
  std::u16string def(chars, u'x');
  ASSERT_TRUE(GetDefaultPrinterW(def.data(), &chars));
  EXPECT_EQ(utf16ToUtf8(def.c_str()), "Orvane PX-101");
}

// Needs a fixture of its own, in Copy mode, because it changes the printer list.
TEST(DefaultPrinter, NoneMarkedIsNotFound) {
  testbed::SpoolerFixture fixture(testbed::SpoolerFixture::Mode::Copy);
  fixture.editPrinters([](nlohmann::json& doc) {
    for (auto& p : doc["printers"]) p.erase("default");
  });
  // The buffer is ample, so the failure can only come from the missing default and not from the
  // size.
  std::u16string name(64, u'x');
  DWORD chars = 64;
  EXPECT_FALSE(GetDefaultPrinterW(name.data(), &chars));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(PrinterDevice, DriverInfoSixCarriesTheMakerAndVersion) {
  std::u16string n = name("Orvane PX-505");
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(n.data(), &h, nullptr));
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 6, nullptr, 0, &needed));
  // The names read through info below point into this buffer, so it has to stay alive until the
  // last check.
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 6, buffer.data(), needed, &needed));
  const auto* info = reinterpret_cast<const DRIVER_INFO_6W*>(buffer.data());
  EXPECT_EQ(info->cVersion, 4u);
  EXPECT_EQ(utf16ToUtf8(info->pszMfgName), "Orvane");
  EXPECT_EQ(utf16ToUtf8(info->pName), "Orvane PX-505 Series");
  EXPECT_TRUE(ClosePrinter(h));
}

TEST_F(PrinterDevice, DocumentPropertiesSizesWritesAndMergesTheDeviceMode) {
  std::vector<BYTE> current = devModeOf("Orvane PX-101");
  const auto* dm = reinterpret_cast<const DEVMODEW*>(current.data());
  EXPECT_EQ(dm->dmSize, sizeof(DEVMODEW));
  // The size query counts the public part and the driver's private part together.
  EXPECT_EQ(current.size(), dm->dmSize + dm->dmDriverExtra);
  EXPECT_EQ(dm->dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(utf16ToUtf8(dm->dmDeviceName), "Orvane PX-101");

  // One merge: the flags and values put into the input, then the values wanted in the output.
  struct Case {
    DWORD fields;
    int16_t paper, width, length, duplex;
    int16_t wantPaper, wantWidth, wantLength, wantDuplex;
  };
  // Lengths are in tenths of a millimetre: paper 260 is 4 by 6 inches, so 4 * 254 = 1016 and 6 *
  // 254 = 1524. A value without its flag is ignored, which is why the duplex rows can pass paper 0
  // and still get A4. For a known paper the width and length follow from the paper; only the
  // custom paper takes them from the input.
  const Case cases[] = {
      {DM_PAPERSIZE, 260, 0, 0, 0, 260, 1016, 1524, 1},                        // a driver paper
      {DM_PAPERSIZE, 77, 0, 0, 0, DMPAPER_A4, 2100, 2970, 1},                  // unknown: kept
      {DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH, DMPAPER_USER, 1000, 1500, 0, DMPAPER_USER, 1000, 1500, 1},
      {DM_DUPLEX, 0, 0, 0, 2, DMPAPER_A4, 2100, 2970, 2},
      {DM_DUPLEX, 0, 0, 0, 9, DMPAPER_A4, 2100, 2970, 1},                      // out of range: kept
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy of the printer's current mode, so no case inherits the
    // changes of the one before.
    std::vector<BYTE> in = current;
    auto* input = reinterpret_cast<DEVMODEW*>(in.data());
    input->dmFields = c.fields;
    input->dmPaperSize = c.paper;
    input->dmPaperWidth = c.width;
    input->dmPaperLength = c.length;
    input->dmDuplex = c.duplex;
    const std::vector<BYTE> out = devModeOf("Orvane PX-101", DM_IN_BUFFER | DM_OUT_BUFFER, input);
    const auto* o = reinterpret_cast<const DEVMODEW*>(out.data());
    EXPECT_EQ(o->dmPaperSize, c.wantPaper) << c.paper;
    EXPECT_EQ(o->dmPaperWidth, c.wantWidth) << c.paper;
    EXPECT_EQ(o->dmPaperLength, c.wantLength) << c.paper;
    EXPECT_EQ(o->dmDuplex, c.wantDuplex) << c.duplex;
  }
  // The private part of the input comes through for the items it holds.
  std::vector<BYTE> in = current;
  *platform::spooler::privateValue(reinterpret_cast<DEVMODEW*>(in.data()), 4) = 3;
  std::vector<BYTE> out = devModeOf("Orvane PX-101", DM_IN_BUFFER | DM_OUT_BUFFER, reinterpret_cast<DEVMODEW*>(in.data()));
  EXPECT_EQ(*platform::spooler::privateValue(reinterpret_cast<DEVMODEW*>(out.data()), 4), 3);

  std::u16string n = name("Orvane PX-101");
  reinterpret_cast<DEVMODEW*>(in.data())->dmSize = 20;  // not a device mode
  EXPECT_LT(DocumentPropertiesW(nullptr, nullptr, n.data(), reinterpret_cast<DEVMODEW*>(out.data()),
                                reinterpret_cast<DEVMODEW*>(in.data()), DM_IN_BUFFER | DM_OUT_BUFFER), 0);
  // Output is asked for but there is nowhere to write it.
  EXPECT_LT(DocumentPropertiesW(nullptr, nullptr, n.data(), nullptr, nullptr, DM_OUT_BUFFER), 0);
  std::u16string acme = name("Orvane PX-808 (Broken)");
  // For this printer even the size query fails, which is the result devModeOf guards against
  // before it allocates.
  EXPECT_LT(DocumentPropertiesW(nullptr, nullptr, acme.data(), nullptr, nullptr, 0), 0);
}

TEST_F(PrinterDevice, DeviceCapabilitiesReportPapersSizesCopiesAndPersonalities) {
  const std::u16string px101 = name("Orvane PX-101"), px202 = name("Orvane PX-202"), lfp = name("Orvane LFP-9000");
  // Without a buffer the call returns the number of entries. The arrays below have room for
  // exactly five, so another count must stop the test.
  ASSERT_EQ(DeviceCapabilitiesW(px101.c_str(), nullptr, DC_PAPERS, nullptr, nullptr), 5);
  WORD numbers[5];
  // The output parameter is typed as text whatever the capability, so arrays of numbers and points
  // are passed through a cast.
  DeviceCapabilitiesW(px101.c_str(), nullptr, DC_PAPERS, reinterpret_cast<LPWSTR>(numbers), nullptr);
  EXPECT_EQ(std::vector<WORD>(numbers, numbers + 5), (std::vector<WORD>{9, 1, 260, 261, 262}));
  POINT sizes[5];
  EXPECT_EQ(DeviceCapabilitiesW(px101.c_str(), nullptr, DC_PAPERSIZE, reinterpret_cast<LPWSTR>(sizes), nullptr), 5);
  // Sizes come in the same order as the paper numbers: index 2 is paper 260 in both lists.
  EXPECT_EQ(sizes[2].x, 1016);
  EXPECT_EQ(sizes[2].y, 1524);
  // A driver may report fewer sizes than papers.
  EXPECT_EQ(DeviceCapabilitiesW(px202.c_str(), nullptr, DC_PAPERSIZE, nullptr, nullptr), 2);
  // Here the return value is the answer itself, the most copies allowed, and not a count of
  // entries.
  EXPECT_EQ(DeviceCapabilitiesW(px101.c_str(), nullptr, DC_COPIES, nullptr, nullptr), 99);
  ASSERT_EQ(DeviceCapabilitiesW(lfp.c_str(), nullptr, DC_PERSONALITY, nullptr, nullptr), 2);
  // Entries have a fixed width, so the second starts DC_PERSONALITY_CHARS characters in. The
  // filler shows whether each entry is terminated.
  std::vector<WCHAR> entries(2 * DC_PERSONALITY_CHARS, u'x');
  DeviceCapabilitiesW(lfp.c_str(), nullptr, DC_PERSONALITY, entries.data(), nullptr);
  EXPECT_EQ(utf16ToUtf8(entries.data() + DC_PERSONALITY_CHARS), "TWEX/2");
  EXPECT_EQ(DeviceCapabilitiesW(px101.c_str(), nullptr, 999, nullptr, nullptr), -1);
  EXPECT_EQ(DeviceCapabilitiesW(u"Nobody", nullptr, DC_PAPERS, nullptr, nullptr), -1);
}

TEST_F(PrinterDevice, DeviceContextsAnswerCapsAndThePrivateEscape) {
  const std::u16string px101 = name("Orvane PX-101"), px202 = name("Orvane PX-202"), px303 = name("Orvane PX-303");
  HDC dc = CreateDCW(u"WINSPOOL", px101.c_str(), nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 360);
  // Integer division cuts the fraction: 2100 * 360 / 254 gives 2976 dots.
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 2100 * 360 / 254);
  // The margin of 30 is rounded by itself to 42 dots and taken off both sides: 2976 - 84 = 2892.
  // Rounding the difference in one step could give another number.
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 2100 * 360 / 254 - 2 * (30 * 360 / 254));

  const DWORD escape = 0xB272C4;
  EXPECT_EQ(ExtEscape(dc, QUERYESCSUPPORT, 4, reinterpret_cast<LPCSTR>(&escape), 0, nullptr), 1);
  // The first word is the length of the query in bytes, and it matches the size passed to
  // ExtEscape.
  const uint32_t query[4] = {16, 0x76717865, 0x00010000, 32};
  // With no output buffer the escape returns the bytes it needs.
  const int bytes = ExtEscape(dc, 0xB272C4, 16, reinterpret_cast<LPCSTR>(query), 0, nullptr);
  const std::string expected = fixture.driverFolder("PX101") + "/libORVXEXT.so";
  // The answer is UTF-16 with its terminator, two bytes a unit. Counting the UTF-8 string's bytes
  // gives the same number only while the path is plain ASCII.
  ASSERT_EQ(bytes, static_cast<int>((expected.size() + 1) * 2));
  std::u16string path(bytes / 2, u'\0');
  EXPECT_EQ(ExtEscape(dc, 0xB272C4, 16, reinterpret_cast<LPCSTR>(query), bytes, reinterpret_cast<LPSTR>(path.data())),
            bytes);
  EXPECT_EQ(utf16ToUtf8(path.c_str()), expected);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc));

  // The shared block named by this process and thread receives the path.
  char blockName[48];
  // The driver's side must arrive at the same name by itself, from the two ids in the query below.
  // Each id takes eight hex digits, so the name has 33 characters and fits.
  std::snprintf(blockName, sizeof blockName, "OrvaneWJQvmExtDDI%08x%08x", GetCurrentProcessId(), GetCurrentThreadId());
  const std::u16string wideName = utf8ToUtf16(blockName);
  // The block has to exist before the escape is sent, since the path is delivered through it.
  HANDLE block = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1042, wideName.c_str());
  ASSERT_NE(block, nullptr);
  // A length of zero maps the whole block.
  auto* view = static_cast<char16_t*>(MapViewOfFile(block, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  // This query is 24 bytes long, adding the process and thread ids to the four leading words.
  const uint32_t mapping[6] = {24, 0x76717865, 0x00020000, 32, GetCurrentProcessId(), GetCurrentThreadId()};
  dc = CreateDCW(nullptr, px202.c_str(), nullptr, nullptr);
  EXPECT_EQ(ExtEscape(dc, 0xB272C4, 16, reinterpret_cast<LPCSTR>(query), 0, nullptr), 0);  // no path query
  // The return value only reports success; no output buffer is given, and the path is read from
  // the view.
  EXPECT_EQ(ExtEscape(dc, 0xB272C4, 24, reinterpret_cast<LPCSTR>(mapping), 0, nullptr), 1);
  EXPECT_EQ(utf16ToUtf8(view), fixture.driverFolder("PX202") + "/libORVXEXT.so");
  DeleteDC(dc);
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_FALSE(UnmapViewOfFile(view));
  EXPECT_TRUE(CloseHandle(block));

  // This driver does not know the escape: the support query says 0, and sending it anyway also
  // gives 0.
  dc = CreateDCW(nullptr, px303.c_str(), nullptr, nullptr);
  EXPECT_EQ(ExtEscape(dc, QUERYESCSUPPORT, 4, reinterpret_cast<LPCSTR>(&escape), 0, nullptr), 0);
  EXPECT_EQ(ExtEscape(dc, 0xB272C4, 24, reinterpret_cast<LPCSTR>(mapping), 0, nullptr), 0);
  DeleteDC(dc);
  // A printer that exists is not enough: the driver argument must be null or WINSPOOL.
  EXPECT_EQ(CreateDCW(u"DISPLAY", px101.c_str(), nullptr, nullptr), nullptr);
  EXPECT_EQ(CreateDCW(nullptr, u"Nobody", nullptr, nullptr), nullptr);
}

// Creating a name that is already in use still gives a valid handle, so only the last error tells
// a new block from a shared one.
TEST(SharedBlock, ANameThatExistsIsReportedAndShared) {
  const char16_t* name = u"OrvaneWJQvmExtDDI-test";
  HANDLE first = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE second = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  auto* a = static_cast<char*>(MapViewOfFile(first, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  auto* b = static_cast<char*>(MapViewOfFile(second, FILE_MAP_READ, 0, 0, 0));
  ASSERT_TRUE(a && b);
  std::strcpy(a, "seen by both");
  EXPECT_STREQ(b, "seen by both");
  // The two bytes are the letter and its terminator. The next call is one byte too long for the
  // block of 64 and is refused, not cut short.
  EXPECT_TRUE(platform::win32::detail::writeNamedBlock(name, "x", 2));
  EXPECT_FALSE(platform::win32::detail::writeNamedBlock(name, std::string(65, 'y').data(), 65));
  // Views and handles are all released before the name is tried again, as the block lives on while
  // something still holds it.
  UnmapViewOfFile(a);
  UnmapViewOfFile(b);
  CloseHandle(first);
  CloseHandle(second);
  // Gone with its last handle.
  EXPECT_FALSE(platform::win32::detail::writeNamedBlock(name, "x", 2));
  // Memory without a file is asked for with INVALID_HANDLE_VALUE; a null handle is an error.
  EXPECT_EQ(CreateFileMappingW(nullptr, nullptr, PAGE_READWRITE, 0, 64, nullptr), nullptr);
}

// Uses a real driver library from the assembled fixture, addressed by its full path. The bare file
// name is refused first.
TEST(Loader, LoadsByAbsolutePathOnlyAndBindsByName) {
  const std::string library = (testbed::SpoolerFixture::assembled() / "drivers/PX101/libORVXEXT.so").string();
  EXPECT_EQ(LoadLibraryExW(u"libORVXEXT.so", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  const std::u16string path = utf8ToUtf16(library);
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  ASSERT_NE(module, nullptr) << library;
  EXPECT_NE(GetProcAddress(module, "EXTDDIWrapOpen"), nullptr);
  // A name the library does not export gives null and an error, while the module stays loaded and
  // usable.
  EXPECT_EQ(GetProcAddress(module, "KQDeviceMode"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_TRUE(FreeLibrary(module));
  // The single load was matched by the first FreeLibrary. The old handle is then refused, by a
  // second free as well as by a lookup.
  EXPECT_FALSE(FreeLibrary(module));
  EXPECT_EQ(GetProcAddress(module, "EXTDDIWrapOpen"), nullptr);
}

TEST(SystemCalls, VersionIsNtAndThreadsHaveIdsOfTheirOwn) {
  OSVERSIONINFOW info{};
  // The structure's size field is still zero, so the call refuses it. Callers must set the size
  // first, as the next line does.
  EXPECT_FALSE(GetVersionExW(&info));
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExW(&info));
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_GE(info.dwMajorVersion, 5u);
  DWORD other = 0;
  // Joining before the comparison ensures that the other thread has stored its id.
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  // Shared block names such as the one built above rely on this: two threads of one process must
  // not end up with the same name.
  EXPECT_NE(other, GetCurrentThreadId());
  EXPECT_NE(GetCurrentProcessId(), 0u);
}
